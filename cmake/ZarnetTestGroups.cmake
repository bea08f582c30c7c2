# Run by ctest when it reads the test list (see zarnet_add_test_suite): lists
# the cases of one GoogleTest executable and registers them as CTest tests.
#
# Cases matching one of the own-process patterns get a test (and a process)
# each, named after the case. The others run in groups: the list, in the
# executable's order, is cut into runs of about TESTS_PER_GROUP cases, each
# registered as "<exe>/<n>" with a --gtest_filter naming its cases (whole
# suites as "Suite.*") and --zarnet_grouped, on which the test program fails
# a case that should have had its own process. Groups are named by filter
# rather than by GoogleTest's sharding variables, so copies a test starts of
# its own executable (death tests, fresh children) never inherit a shard.
#
# Expects: EXE, SUITE, TESTS_PER_GROUP, OWN_PROCESS (';'-separated gtest
# patterns), LIST_FILE, LABELS, TIMEOUT, GROUP_TIMEOUT, LOCK (resource lock or
# empty), WRAPPER (command run with the test's command as arguments, or
# empty), WORKING_DIRECTORY, GUARDED_HOME and GUARDED_HOME_FIXTURE.

if(NOT EXISTS "${EXE}")
  add_test("${SUITE}_NOT_BUILT" "${SUITE}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${LIST_FILE}" OR "${EXE}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(COMMAND "${EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(WARNING "${EXE} --gtest_list_tests failed (${status})")
    add_test("${SUITE}_LIST_FAILED" "${SUITE}_LIST_FAILED")
    return()
  endif()
  # Parameter and type comments may hold any text: keep only the names.
  string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
  string(REGEX REPLACE "[][;\\\\\"]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.[ \t]*$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)[ \t]*$" AND NOT suite STREQUAL "")
      list(APPEND names "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${LIST_FILE}" "${names}")
endif()
file(READ "${LIST_FILE}" names)

# Every test runs with HOME at the guarded home (cmake/TestHomeGuard.cmake),
# between the test that makes it and the one that checks it.
function(zarnet_test_properties test timeout)
  set_tests_properties("${test}" PROPERTIES
    LABELS "${LABELS}" TIMEOUT ${timeout} WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    ENVIRONMENT "HOME=${GUARDED_HOME}" FIXTURES_REQUIRED "${GUARDED_HOME_FIXTURE}")
  if(LOCK)
    set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "${LOCK}")
  endif()
endfunction()

# GoogleTest patterns ('*', '?') as regular expressions.
set(own_regexes "")
foreach(pattern IN LISTS OWN_PROCESS)
  string(REGEX REPLACE "([.+^$()|{}\\\\])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  list(APPEND own_regexes "^${regex}$")
endforeach()

set(grouped "")
foreach(name IN LISTS names)
  if(name MATCHES "(^|\\.|/)DISABLED_")
    continue()
  endif()
  string(REGEX REPLACE "\\.[^.]*$" "" suite "${name}")
  string(MAKE_C_IDENTIFIER "${suite}" key)
  if(NOT DEFINED count_${key})
    set(count_${key} 0)
    set(whole_${key} TRUE)
  endif()
  set(own FALSE)
  foreach(regex IN LISTS own_regexes)
    if(name MATCHES "${regex}")
      set(own TRUE)
      break()
    endif()
  endforeach()
  if(own)
    # Its suite is never written as "Suite.*".
    set(whole_${key} FALSE)
    add_test("${name}" ${WRAPPER} "${EXE}" "--gtest_filter=${name}")
    zarnet_test_properties("${name}" ${TIMEOUT})
  else()
    list(APPEND grouped "${name}")
    math(EXPR count_${key} "${count_${key}} + 1")
  endif()
endforeach()

list(LENGTH grouped total)
if(total EQUAL 0)
  return()
endif()
math(EXPR groups "(${total} + ${TESTS_PER_GROUP} - 1) / ${TESTS_PER_GROUP}")
math(EXPR size "(${total} + ${groups} - 1) / ${groups}")

# Registers one group from `members` (consecutive cases).
macro(zarnet_emit_group)
  set(filter "")
  set(run_suite "")
  set(run "")
  # The sentinel "." closes the last run.
  foreach(member IN LISTS members ITEMS ".")
    string(REGEX REPLACE "\\.[^.]*$" "" member_suite "${member}")
    if(NOT member_suite STREQUAL run_suite)
      if(NOT run_suite STREQUAL "")
        string(MAKE_C_IDENTIFIER "${run_suite}" key)
        list(LENGTH run run_count)
        if(whole_${key} AND run_count EQUAL count_${key})
          list(APPEND filter "${run_suite}.*")
        else()
          list(APPEND filter ${run})
        endif()
      endif()
      set(run_suite "${member_suite}")
      set(run "")
    endif()
    list(APPEND run "${member}")
  endforeach()
  string(REPLACE ";" ":" joined "${filter}")
  set(test_name "${SUITE}/${group}")
  add_test("${test_name}" ${WRAPPER} "${EXE}" "--gtest_filter=${joined}" --zarnet_grouped)
  zarnet_test_properties("${test_name}" ${GROUP_TIMEOUT})
endmacro()

set(group 1)
set(members "")
set(in_group 0)
set(index 0)
foreach(name IN LISTS grouped)
  list(APPEND members "${name}")
  math(EXPR in_group "${in_group} + 1")
  math(EXPR index "${index} + 1")
  if(in_group EQUAL size OR index EQUAL total)
    zarnet_emit_group()
    math(EXPR group "${group} + 1")
    set(members "")
    set(in_group 0)
  endif()
endforeach()
