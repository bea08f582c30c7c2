# Test helpers shared by every subsystem.
#
#   zarnet_add_test_suite(NAME <exe> SOURCES <files...> LIBS <targets...> [DISPLAY]
#                         [OPTIMISED <files...>] [PRECOMPILED <headers...>])
#
# Builds one GoogleTest executable (a subsystem groups its tests into a few of
# these) and registers its cases with CTest in groups of many cases per
# process (see ZarnetTestGroups.cmake). DISPLAY marks suites that open windows
# or use the GPU: each of their processes runs on an Xvfb screen of its own
# (scripts/own_display.sh); they carry the CTest label "display". OPTIMISED
# names the sources among SOURCES that do heavy work of their own (a
# reference model run over many cases): they keep -O1 where the others are
# built unoptimised. PRECOMPILED adds headers that (nearly) all of the
# suite's sources include to its precompiled header.
set(ZARNET_FRESH_DIRECTORY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/FreshDirectory.cmake)
set(ZARNET_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZarnetTestGroups.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ZarnetOwnProcessTests.cmake)

if(ZARNET_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  # Every test's HOME: a user's home holding the renderer's inspector layout,
  # made before the first test and checked after the last (a test program
  # works in a home of its own, so nothing there may change).
  set(ZARNET_GUARDED_HOME ${CMAKE_BINARY_DIR}/test-home)
  set(ZARNET_GUARDED_HOME_FIXTURE zarnet_guarded_home)
  add_test(NAME zarnet_guarded_home_made
    COMMAND ${CMAKE_COMMAND} -DHOME=${ZARNET_GUARDED_HOME} -DMODE=make -P ${CMAKE_CURRENT_LIST_DIR}/TestHomeGuard.cmake)
  add_test(NAME zarnet_guarded_home_untouched
    COMMAND ${CMAKE_COMMAND} -DHOME=${ZARNET_GUARDED_HOME} -DMODE=check -P ${CMAKE_CURRENT_LIST_DIR}/TestHomeGuard.cmake)
  set_tests_properties(zarnet_guarded_home_made PROPERTIES FIXTURES_SETUP ${ZARNET_GUARDED_HOME_FIXTURE} LABELS unit)
  set_tests_properties(zarnet_guarded_home_untouched PROPERTIES FIXTURES_CLEANUP ${ZARNET_GUARDED_HOME_FIXTURE} LABELS unit)
endif()

# A test registered with add_test (not through zarnet_add_test_suite) runs in
# the guarded home as well.
function(zarnet_guarded_home test)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOME=${ZARNET_GUARDED_HOME}")
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${ZARNET_GUARDED_HOME_FIXTURE})
endfunction()

function(zarnet_add_test_suite)
  if(NOT ZARNET_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "DISPLAY" "NAME" "SOURCES;LIBS;OPTIMISED;PRECOMPILED" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  # zarnet_test_main (Corvessa/velmoor) is the main function: it fails a case
  # of a grouped run that should keep a process of its own.
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock zarnet_test_main Threads::Threads)
  # A test program's own sources are checks, not hot paths, and they are
  # over a third of the build: unoptimised they compile in under half the
  # time of -O1. The code under test lives in the libraries, built as
  # configured.
  target_compile_options(${ARG_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  if(ARG_OPTIMISED)
    # A precompiled header is used only at the level it was built at.
    set_source_files_properties(${ARG_OPTIMISED} PROPERTIES
      COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1> SKIP_PRECOMPILE_HEADERS ON)
  endif()
  if(ZARNET_PRECOMPILED_HEADERS)
    # Parsing the test framework's headers is a third of a small test file's
    # compile time. No time stamp in the header, so ccache can reuse its users.
    target_precompile_headers(${ARG_NAME} PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <cstdint> <functional> <map> <memory> <string> <vector> ${ARG_PRECOMPILED})
    target_compile_options(${ARG_NAME} PRIVATE -Xclang -fno-pch-timestamp)
  endif()
  set(labels unit)
  set(lock "")
  set(timeout 300)
  set(per_group 100)
  set(wrapper "")
  if(ARG_DISPLAY)
    set(labels display)
    # Each process gets an Xvfb screen of its own: on one shared screen a
    # window may cover another test's window while that test reads its
    # pixels back, and concurrent window tests made SDL fall back to a
    # window-less driver now and then.
    set(wrapper bash ${CMAKE_SOURCE_DIR}/scripts/own_display.sh)
    # Software Vulkan compiles every pipeline on the CPU: on a loaded machine a
    # GPU test can take several times its usual minute. The limit only guards
    # against hangs.
    set(timeout 900)
    # GPU cases take seconds each: smaller groups spread them over the cores.
    set(per_group 10)
  endif()
  if(DEFINED ZARNET_TEST_GROUP_SIZE_${ARG_NAME})
    set(per_group ${ZARNET_TEST_GROUP_SIZE_${ARG_NAME}})
  endif()
  # Cases run grouped, many to a process; those listed in
  # ZarnetOwnProcessTests.cmake keep a process each (see docs/decisions.md).
  # The list is read at test time, so the build never runs a test program.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_groups.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(EXE \"$<TARGET_FILE:${ARG_NAME}>\")
set(SUITE ${ARG_NAME})
set(TESTS_PER_GROUP ${per_group})
set(OWN_PROCESS \"${ZARNET_OWN_PROCESS_${ARG_NAME}}\")
set(LIST_FILE \"${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_test_list.txt\")
set(LABELS ${labels})
set(TIMEOUT ${timeout})
set(GROUP_TIMEOUT 900)
set(LOCK \"${lock}\")
set(WRAPPER ${wrapper})
set(WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
set(GUARDED_HOME \"${ZARNET_GUARDED_HOME}\")
set(GUARDED_HOME_FIXTURE ${ZARNET_GUARDED_HOME_FIXTURE})
include(\"${ZARNET_TEST_GROUPS_SCRIPT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# libFuzzer targets for readers of outside input:
#
#   zarnet_add_fuzz_target(NAME <exe> SOURCES <files...> [LIBS <targets...>]
#                          [INCLUDES <dirs...>] CORPUS <seed dir>
#                          [MAX_LEN <bytes>] [MALLOC_LIMIT_MB <mb>])
#
# The sources (the fuzz entry point and the reader's own sources) are compiled
# with the fuzzer's instrumentation, AddressSanitizer and UBSan. CTest runs the
# target for 20 seconds from the seed corpus with a fixed seed, a 1 GiB RSS
# limit and a cap on single allocations (label "fuzz"). Without libFuzzer the
# target is left out with a configure message. Each run starts from an empty
# work directory (see zarnet_fresh_fuzz_work_dir).
function(zarnet_add_fuzz_target)
  if(NOT ZARNET_BUILD_TESTS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAME;CORPUS;MAX_LEN;MALLOC_LIMIT_MB" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT DEFINED ZARNET_HAVE_LIBFUZZER)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
    set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
    check_cxx_source_compiles(
      "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
      ZARNET_HAVE_LIBFUZZER)
  endif()
  if(NOT ZARNET_HAVE_LIBFUZZER)
    message(STATUS "libFuzzer not available: ${ARG_NAME} is not built")
    return()
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 8192)
  endif()
  if(NOT ARG_MALLOC_LIMIT_MB)
    set(ARG_MALLOC_LIMIT_MB 64)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  # -O1, not the test programs' -O0: a run has a fixed time, and unoptimised
  # instrumented code gets through a fraction of the inputs in it. -O2 would
  # cost more still: the display-list target alone compiles the whole
  # renderer again with the fuzzer's instrumentation.
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
                         $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_corpus)
  add_test(NAME ${ARG_NAME}
    COMMAND ${ARG_NAME} -max_total_time=20 -rss_limit_mb=1024 -malloc_limit_mb=${ARG_MALLOC_LIMIT_MB}
            -max_len=${ARG_MAX_LEN} -seed=1 -print_final_stats=1 ${work} ${ARG_CORPUS})
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS fuzz TIMEOUT 120)
  zarnet_fresh_fuzz_work_dir(${ARG_NAME} ${work})
  zarnet_guarded_home(${ARG_NAME})
endfunction()

# libFuzzer adds every new input it finds to its first corpus directory. In a
# reused build tree that directory would grow run after run until loading it
# alone outlasts the test's timeout, so a set-up test empties it before each
# run of TEST.
function(zarnet_fresh_fuzz_work_dir test work)
  add_test(NAME ${test}_fresh_work_dir
    COMMAND ${CMAKE_COMMAND} -DDIR=${work} -P ${ZARNET_FRESH_DIRECTORY_SCRIPT})
  set_tests_properties(${test}_fresh_work_dir PROPERTIES FIXTURES_SETUP ${test}_work)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${test}_work)
  file(MAKE_DIRECTORY ${work})
endfunction()
