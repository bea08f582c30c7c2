# Test helpers shared by every subsystem.
#
#   zarnet_add_test_suite(NAME <exe> SOURCES <files...> LIBS <targets...> [DISPLAY])
#
# Builds one GoogleTest executable (a subsystem groups its tests into a few of
# these) and registers each test case with CTest. DISPLAY marks suites that open
# windows or use the GPU: scripts/test.sh provides an Xvfb display for them;
# they carry the CTest label "display" and run one at a time.
if(ZARNET_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(zarnet_add_test_suite)
  if(NOT ZARNET_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "DISPLAY" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels unit)
  set(lock "")
  if(ARG_DISPLAY)
    set(labels display)
    # One window test at a time: concurrent window tests on one Xvfb
    # display made SDL fall back to a window-less driver now and then.
    set(lock RESOURCE_LOCK x_display)
  endif()
  # Discovery at test time keeps the build from running every test binary.
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300 ${lock})
endfunction()
