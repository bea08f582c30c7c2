#!/usr/bin/env bash
# Builds everything and runs every test. Window and GPU tests get an Xvfb
# display when none is set, and run on Mesa's software Vulkan driver.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZARNET_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"

# With nothing changed a build must do nothing: a step that is never up to date
# costs every later build, and every start through run.sh, its time.
second_build="$(cmake --build "$build" -- -d explain 2>&1)"
if ! grep -qx "ninja: no work to do." <<<"$second_build"; then
  echo "A second build with nothing changed still had work to do:" >&2
  grep -v -e VerifyGlobs -e verify_globs -e "Re-checking globbed" <<<"$second_build" | head -n 60 >&2
  exit 1
fi

source "$root/scripts/test_env.sh"
trap stop_test_display EXIT

bash "$root/scripts/run_tests.sh" "$build" --output-on-failure --parallel "${ZARNET_JOBS:-$(nproc)}" --timeout 900
