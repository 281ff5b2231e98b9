#!/usr/bin/env bash
# Sets up a fresh machine, builds Wire Viewer and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DWIREVIEWER_BUILD_TESTS=OFF
exec build/app/wire-viewer "$@"
