# Sourced by the test scripts: gives window and GPU tests a virtual X display
# (Xvfb) when none is set, points Vulkan at Mesa's software driver so tests
# never reach a real GPU, and keeps SDL's audio silent. The caller's EXIT trap
# must call stop_test_display.
xvfb_pid=""
stop_test_display() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }

if [ -z "${DISPLAY:-}" ]; then
  # -noreset: by default the server resets when its last client leaves, and a
  # window test connecting during that reset gets no display (SDL then falls
  # back to a window-less driver). Tests that open and close windows one
  # after another in one process meet that window every time.
  # -displayfd: Xvfb takes a free display number itself; a number picked here
  # could be taken by another run starting at the same moment.
  xvfb_number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$xvfb_number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 600); do
    if grep -q '^[0-9][0-9]*$' "$xvfb_number_file" 2>/dev/null; then break; fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.05
  done
  xvfb_number="$(head -n 1 "$xvfb_number_file" 2>/dev/null)"
  rm -f "$xvfb_number_file"
  if [[ "$xvfb_number" =~ ^[0-9]+$ ]]; then
    export DISPLAY=":$xvfb_number"
  else
    echo "test_env.sh: Xvfb did not start; window tests will find no display" >&2
  fi
fi

if [ -z "${VK_ICD_FILENAMES:-}" ]; then
  for icd in /usr/share/vulkan/icd.d/lvp_icd.x86_64.json /usr/share/vulkan/icd.d/lvp_icd.json; do
    if [ -f "$icd" ]; then export VK_ICD_FILENAMES="$icd"; break; fi
  done
fi
# The software driver compiles every pipeline with LLVM. Without LLVM's
# optimisation passes a GPU test's pipelines compile in a quarter of the time
# (a fresh build folder's shader cache is cold, so CI compiles them all),
# and the small pictures the tests draw take no longer.
export GALLIVM_PERF="${GALLIVM_PERF:-nopt}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
