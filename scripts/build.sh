#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh [-j JOBS] DIR [extra cmake arguments...]
# JOBS (the option or the environment variable) is the number of parallel compile jobs; every
# core by default.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-}
if [[ ${1:-} == -j ]]; then
  jobs=$2; shift 2
elif [[ ${1:-} == -j* ]]; then
  jobs=${1#-j}; shift
fi
[[ -n $jobs ]] || jobs=$(nproc 2>/dev/null || echo 2)
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "build.sh: the job count must be a positive whole number, not '$jobs'" >&2
  exit 2
fi
if (($# < 1)); then
  echo "usage: scripts/build.sh [-j JOBS] DIR [cmake arguments...]" >&2
  exit 2
fi
dir=$1; shift
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
