#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $ZARNET_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARNET_BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  # Precompiled test headers: see ZARNET_PRECOMPILED_HEADERS in CMakeLists.txt.
  cmake -S "$root" -B "$build" -G Ninja -DZARNET_PRECOMPILED_HEADERS=ON "$@"
fi
jobs="${ZARNET_JOBS:-$(nproc)}"
cmake --build "$build" --parallel "$jobs"
