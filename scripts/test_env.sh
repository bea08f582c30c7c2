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
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      break
    fi
  done
fi

if [ -z "${VK_ICD_FILENAMES:-}" ]; then
  for icd in /usr/share/vulkan/icd.d/lvp_icd.x86_64.json /usr/share/vulkan/icd.d/lvp_icd.json; do
    if [ -f "$icd" ]; then export VK_ICD_FILENAMES="$icd"; break; fi
  done
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
