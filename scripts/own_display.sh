#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, so window tests can run
# side by side: on one shared screen a window may cover another test's window
# while that test reads its pixels back. Xvfb picks a free display number
# itself (-displayfd). Without Xvfb the command runs on the current display.
#   bash scripts/own_display.sh <command> [args...]
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
number_file="$(mktemp)"
# -noreset: see test_env.sh.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; rm -f "$number_file"' EXIT
trap 'exit 143' TERM INT
# Xvfb writes the number once it accepts clients; the limit only guards
# against a server that never starts.
for _ in $(seq 1 600); do
  if grep -q '^[0-9][0-9]*$' "$number_file" 2>/dev/null; then break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
  sleep 0.05
done
number="$(head -n 1 "$number_file" 2>/dev/null)"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "own_display.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
