#!/usr/bin/env bash
# Builds the program and starts it; arguments are passed to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARNET_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"
exec "$build/src/main/Brawlcrest64Varelle" "$@"
