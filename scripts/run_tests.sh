#!/usr/bin/env bash
# Runs the tests of a build folder with CTest (the arguments after the folder
# go to ctest). A folder without tests fails with the reason: CTest passes a
# run that found none, and a folder configured with ZARNET_BUILD_TESTS=OFF
# has none, also when scripts/build.sh reuses it (it configures only a folder
# without build.ninja), so a green run would have tested nothing.
#   bash scripts/run_tests.sh <build dir> [ctest arguments...]
set -euo pipefail
build="$1"
shift
cd "$build"
listed="$(ctest --show-only 2>&1)" || { printf '%s\n' "$listed" >&2; exit 1; }
if ! grep -q '^Total Tests: [1-9]' <<<"$listed"; then
  reason="no test is registered there"
  if [ ! -f CMakeCache.txt ]; then
    reason="it is not a configured build folder"
  elif grep -Eiq '^ZARNET_BUILD_TESTS:BOOL=(OFF|0|NO|N|FALSE)$' CMakeCache.txt; then
    reason="it was configured with ZARNET_BUILD_TESTS=OFF"
  fi
  echo "No tests to run in $build: $reason. Configure it with -DZARNET_BUILD_TESTS=ON," \
    "or remove it and scripts/test.sh configures it afresh." >&2
  exit 1
fi
ctest --no-tests=error "$@"
