#!/usr/bin/env bash
# Builds everything and runs every test. Window and GPU tests get an Xvfb
# display when none is set, and run on Mesa's software Vulkan driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARNET_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"

source "$root/scripts/test_env.sh"
trap stop_test_display EXIT

cd "$build"
ctest --output-on-failure --parallel "${ZARNET_JOBS:-$(nproc)}" --timeout 900
