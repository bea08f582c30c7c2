#!/usr/bin/env bash
# The sanitizer run, started by hand (CI does not run it):
#   1. every test under AddressSanitizer (leaks included) and
#      UndefinedBehaviorSanitizer, built in build-sanitize/address;
#   2. the runtime's threading tests (the OS layer's and the runtime core's
#      suites), the developer overlay's three-thread test, the SPIR-V
#      respecialiser's eight-thread test, the UI's modal and prompt tests
#      (prompt opens racing presses from another thread) and the settings
#      readers on other threads while the settings page stores values, and the
#      renderer's workload ring with its render and idle threads and its
#      present ring with the present thread, the texture cache's upload and
#      stream threads streaming replacements and texture packs loaded and
#      cleared while they work, and the renderer's application set up on
#      lavapipe drawing a hundred frames through all its threads and ending,
#      drawing generated frames while the present thread shows frames (a
#      120 Hz display over a 30 Hz game), resized while it generates them,
#      and ended while another thread presses developer shortcuts, and the
#      program's error boxes (one on another thread up at SIGTERM, one raised
#      while the window is minimised, clicks while one is up), the clipboard
#      reader's thread read from several threads at once and a paste waiting
#      for it on the UI's thread, the reader answering other programs'
#      requests for the program's copy (MULTIPLE among them), pastes waited for and the input after them
#      applied as the program quits (the window closed, SIGTERM, the display
#      lost), the program ended by another program destroying its window
#      after letters, termination signals in pairs back to back and during
#      the quit (each taken on the watcher's thread, not the pump's) and while
#      its store waits on a file system that does not answer, the thread that
#      gives the signals their defaults back in its release and catch cycles,
#      a large paste and one over the reader's limit, pastes beyond the reads at once
#      as the clipboard changes hands, the program's own copy pasted right
#      before SIGTERM, the key order's hold around SDL's own waits and with
#      clicks and a minimise in a burst of keys, a click among keys typed
#      while the program is busy, and a field keeping the keyboard as the
#      window comes to fill the screen, under ThreadSanitizer, built in
#      build-sanitize/thread.
# Any report fails the run. Leaks inside two libraries loaded at run time,
# the Vulkan validation layer and the D-Bus library SDL's X11 back end opens,
# are suppressed by module (scripts/sanitize/lsan.supp), as are races inside
# the Vulkan validation layer and the software driver
# (scripts/sanitize/tsan.supp); nothing of ours is.
#
#   bash scripts/sanitize.sh            both runs
#   bash scripts/sanitize.sh address    only the first
#   bash scripts/sanitize.sh thread     only the second
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${ZARNET_SANITIZE_DIR:-$root/build-sanitize}"
jobs="${ZARNET_JOBS:-$(nproc)}"
which="${1:-all}"
bash "$root/scripts/setup.sh"

# configure <build dir> <sanitizer flags>
configure() {
  if [ ! -f "$1/build.ninja" ]; then
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNET_BUILD_BENCHMARKS=OFF \
      -DCMAKE_C_FLAGS="$2" -DCMAKE_CXX_FLAGS="$2" \
      -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2" -DCMAKE_MODULE_LINKER_FLAGS="$2"
  fi
}

source "$root/scripts/test_env.sh"
trap stop_test_display EXIT

status=0

if [ "$which" = all ] || [ "$which" = address ]; then
  build="$out/address"
  configure "$build" "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake --build "$build" --parallel "$jobs"
  export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
  # System libraries opened at run time stay mapped, so leaks in them are named by module.
  cc -shared -fPIC -O2 -o "$out/keep_loaded.so" "$root/scripts/sanitize/keep_loaded.c"
  (cd "$build" && LD_PRELOAD="$out/keep_loaded.so" ctest --output-on-failure --parallel "$jobs" --timeout 1200) ||
    status=1
fi

if [ "$which" = all ] || [ "$which" = thread ]; then
  build="$out/thread"
  configure "$build" "-fsanitize=thread -fno-omit-frame-pointer"
  cmake --build "$build" --parallel "$jobs" --target velmoor_tests libzarnet_tests lumir_tools_tests vantrel_tests \
    zarnetui_gpu_tests lumir_tests lumir_gpu_tests qrv_port_display_tests qrv_port_tests
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/sanitize/tsan.supp"
  for suite in Corvessa/velmoor/velmoor_tests Corvessa/libzarnet/libzarnet_tests; do
    (cd "$build" && "./$suite") || status=1
  done
  (cd "$build" && ./renderer/tools/lumir_tools_tests --gtest_filter='InspectorThreads.*') || status=1
  (cd "$build" && ./src/main/qrv_port_tests --gtest_filter='TerminationSignals.*') || status=1
  (cd "$build" && ./renderer/vantrel/vantrel_tests --gtest_filter='VantrelRasterModules.EightThreads*') || status=1
  (cd "$build" && ./renderer/lumir_tests --gtest_filter='WorkloadQueue.*:PresentQueueTest.*:GeneratedFrames.*:ReplacementStreaming.*:TextureCache.*:TexturePackRace.*') || status=1
  (cd "$build" && ./renderer/lumir_gpu_tests --gtest_filter='ApplicationOnLavapipe.*:ApplicationThreads.*') || status=1
  (cd "$build" && ./ZarnetFrontend/zarnetui/zarnetui_gpu_tests --gtest_filter='Menus.*:AssignPlayers.*:SystemTab.Readers*:Widgets.APaste*:Widgets.AtAQuit*:Widgets.AClickAmong*:SettingsModal.TheQuits*') || status=1
  # Not the cases with SIGTERM while the main thread waits in a box: the thread
  # sanitizer holds a signal back until the thread leaves that wait. Not the
  # input-method cases under ibus or fcitx5: the D-Bus library SDL opens
  # takes its locks in an order the thread sanitizer reports.
  typing='Cases/UnderAnInputMethod.*'
  typing_cases="$typing/ClosingTheWindowWhileAPasteWaitsForAnOwnerThatNeverAnswersKeepsEveryKey"
  typing_cases+=":$typing/SigtermWhileAPasteWaitsForALateOwnerKeepsThePasteToo"
  typing_cases+=":$typing/TheDisplayEndingWhileAPasteWaitsKeepsEveryKey"
  typing_cases+=":$typing/AHundredPastesWaitingForALateOwnerEachPaste"
  typing_cases+=":$typing/ALargePasteKeepsTheWindowDrawingAndEscapeActing"
  typing_cases+=":$typing/AClickInABurstActsWhereItWasMade"
  typing_cases+=":$typing/LettersThenAMinimiseInABurstUnderFluxbox"
  quit='Quit/UnderAnInputMethod.*'
  typing_cases+=":$quit/AnotherProgramDestroyingTheWindowEndsTheProgramWithThePageStored"
  typing_cases+=":$quit/LettersTypedRightBeforeAnotherProgramDestroysTheWindowAreStored"
  typing_cases+=":$quit/*BackToBackStoreTheLetters:$quit/ASecondSighupDuringTheQuitDoesNothing"
  typing_cases+=":$quit/ARequestForSeveralTargetsOfTheCopyAnswersEachInItsPlace"
  typing_cases+=":$quit/LettersTheServerStillHoldsBackAtSigtermAreStored"
  typing_cases+=":$quit/*FileSystem*:$quit/ASighupASecondAfterASigtermWhileTheStoreWaitsDoesNothing"
  pastes='Pastes/UnderAnInputMethod.*'
  typing_cases+=":$pastes/APasteAfterTwelveWaitingPastesPastesWhatAnotherProgramCopiedSince"
  typing_cases+=":$pastes/APasteAfterEightWaitingPastesPastesTheNewCopyWhenTheirOwnerHasGone"
  typing_cases+=":$pastes/TheOwnCopyPastedRightBeforeSigtermIsStored"
  typing_cases+=":$pastes/APasteOverSixteenMiBKeepsItsStartAndThePageSaysSo"
  pointer='Pointer/UnderAnInputMethod.*'
  typing_cases+=":$pointer/AClickAmongKeysTypedWhileTheProgramIsBusy"
  typing_cases+=":$pointer/FullScreenBetweenLettersInAFieldReachedByTabUnderMetacity"
  (cd "$build" && ./src/main/qrv_port_display_tests \
    --gtest_filter="Boxes/ErrorBoxUnderAWindowManager.*:ClipboardReader.*:ProgramsCopyAsked.*:KeyOrderHold.*:$typing_cases:-*FolderOpenerFails*") ||
    status=1
fi

exit "$status"
