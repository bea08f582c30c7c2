#!/usr/bin/env bash
# Prints where the build and the test run spend their time, so regressions
# show: compile and link time per target from ninja's log (the last build of
# each output), then the slowest tests from ctest's last log.
#   bash scripts/timings.sh [build dir] [number of tests, default 20]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${ZARNET_BUILD_DIR:-$root/build}}"
count="${2:-20}"

if [ -f "$build/.ninja_log" ]; then
  echo "Build time per target (seconds; compile = sum over its objects, link = the link step):"
  # .ninja_log v5: start_ms end_ms mtime output hash; later lines win.
  awk -F'\t' '
    NR > 1 { t[$4] = ($2 - $1) / 1000.0 }
    END {
      for (out in t) {
        if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) {
          target = substr(out, RSTART + 11, RLENGTH - 16); compile[target] += t[out]; objects[target]++
        } else {
          n = split(out, parts, "/"); target = parts[n]; link[target] += t[out]
        }
        total += t[out]
      }
      for (target in compile) seen[target] = 1
      for (target in link) seen[target] = 1
      for (target in seen)
        printf "%9.1f %9.1f %9.1f %6d  %s\n", compile[target] + link[target], compile[target], link[target], objects[target], target
      printf "%9.1f  (all steps)\n", total > "/dev/stderr"
    }' "$build/.ninja_log" 2>&1 | sort -rn | awk 'BEGIN { printf "%9s %9s %9s %6s  %s\n", "total", "compile", "link", "objs", "target" } { print }' | head -n 40
else
  echo "No $build/.ninja_log: build first."
fi

log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ]; then
  echo
  echo "The $count slowest tests of the last ctest run (seconds):"
  awk '/^[0-9]+\/[0-9]+ Testing: /{ name = $3 } /^Test time =/{ print $4, name }' "$log" | sort -rn | head -n "$count"
  awk '/^Test time =/{ s += $4; n++ } END { printf "%d CTest tests, %.0f s of test time\n", n, s }' "$log"
  echo
  echo "The $count slowest test cases inside them (seconds, from GoogleTest's own timing):"
  awk '/^\[ +(OK|FAILED) +\] [^ ]+ \([0-9]+ ms\)$/ { ms = substr($(NF-1), 2); printf "%.2f %s\n", ms / 1000.0, $(NF-2) }' "$log" |
    sort -rn | head -n "$count"
else
  echo "No $log: run ctest first."
fi
