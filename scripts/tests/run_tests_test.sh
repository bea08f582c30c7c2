#!/usr/bin/env bash
# scripts/run_tests.sh over build folders: the project configured without
# tests, and folders made by hand. One without tests fails with its reason (a
# green run that tested nothing is what it guards against); one with tests
# passes or fails as its tests do.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/run-tests-test-XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# case <name> <expected status: 0 or nonzero> <text the output must hold> <setup command>
case_() {
  local name="$1" expected="$2" text="$3" setup="$4"
  local dir="$work/$name"
  mkdir "$dir" && (cd "$dir" && eval "$setup") || { echo "FAIL $name: set-up failed"; failures=$((failures + 1)); return; }
  local output status
  output="$(bash "$root/scripts/run_tests.sh" "$dir" --output-on-failure 2>&1)"
  status=$?
  if { [ "$expected" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$expected" != 0 ] && [ "$status" -eq 0 ]; }; then
    echo "FAIL $name: exit status $status, expected $expected; output:"
    printf '%s\n' "$output"
    failures=$((failures + 1))
  elif ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL $name: the output lacks \"$text\"; output:"
    printf '%s\n' "$output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

tests_on='printf "ZARNET_BUILD_TESTS:BOOL=ON\n" > CMakeCache.txt'
# The project configured without tests (seconds: nothing is built).
case_ configured_without_tests nonzero "configured with ZARNET_BUILD_TESTS=OFF" \
  'cmake -S "$root" -B . -G Ninja -DZARNET_BUILD_TESTS=OFF -DZARNET_BUILD_BENCHMARKS=OFF > configure.log 2>&1 || { cat configure.log; false; }'
# A configure with ZARNET_BUILD_TESTS=OFF never enables testing: no CTest file at all.
case_ tests_off nonzero "configured with ZARNET_BUILD_TESTS=OFF" \
  'printf "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nZARNET_BUILD_TESTS:BOOL=OFF\n" > CMakeCache.txt'
case_ no_test_registered nonzero "no test is registered there" \
  "$tests_on; mkdir sub; echo 'subdirs(sub)' > CTestTestfile.cmake; : > sub/CTestTestfile.cmake"
case_ not_configured nonzero "it is not a configured build folder" ':'
case_ a_passing_test 0 "100% tests passed" "$tests_on; echo 'add_test(passes /bin/true)' > CTestTestfile.cmake"
case_ a_failing_test nonzero "fails (Failed)" \
  "$tests_on; printf 'add_test(passes /bin/true)\nadd_test(fails /bin/false)\n' > CTestTestfile.cmake"

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
