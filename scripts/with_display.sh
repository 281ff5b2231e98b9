#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (Xvfb, 1600 x 1200, 24 bits):
#   scripts/with_display.sh COMMAND [ARGUMENTS...]
# The server picks a display that no other X server uses (Xvfb -displayfd), so the run never
# meets another one: not on a busy machine, and not from inside a chroot, whose lock files do
# not show the servers outside it.
set -euo pipefail
numberFile=$(mktemp)
# -noreset: the server would reset whenever its last client leaves, between two tests, and
# refuse the connection of a test that starts meanwhile.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$numberFile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$numberFile"' EXIT
for _ in $(seq 600); do
  [[ -s $numberFile ]] && break
  kill -0 "$server" 2>/dev/null || { echo "with_display.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -s $numberFile ]] || { echo "with_display.sh: Xvfb gave no display within 60 s" >&2; exit 1; }
DISPLAY=:$(tr -d '[:space:]' <"$numberFile")
export DISPLAY
"$@"
