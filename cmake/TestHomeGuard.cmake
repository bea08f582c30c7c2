# The home CTest gives every test (see zarnet_add_test_suite): a user's home
# holding the renderer's inspector layout, as a developer's would. Every test
# program moves to a home of its own before any test runs
# (Corvessa/velmoor/tests/support/test_main.cpp), so a run leaves this one as
# it was made; the check after the last test fails the run otherwise.
#
#   cmake -DHOME=<folder> -DMODE=make|check -P TestHomeGuard.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT HOME OR NOT MODE MATCHES "^(make|check)$")
  message(FATAL_ERROR "TestHomeGuard.cmake needs -DHOME=<folder> -DMODE=make|check")
endif()

set(layout_file ".config/.lumir/lumir-imgui.ini")
set(layout "[Window][Game editor]\nPos=812,36\nSize=420,610\nCollapsed=0\n\n[Window][Lighting]\nPos=24,480\nSize=300,200\nCollapsed=1\n")
set(expected ".config;.config/.lumir;${layout_file}")

if(MODE STREQUAL "make")
  file(REMOVE_RECURSE "${HOME}")
  file(WRITE "${HOME}/${layout_file}" "${layout}")
  return()
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${HOME}" "${HOME}/*" "${HOME}/.*")
list(REMOVE_DUPLICATES entries)
list(SORT entries)
set(found "")
foreach(entry IN LISTS entries)
  if(NOT entry IN_LIST expected)
    list(APPEND found "${entry}")
  endif()
endforeach()
set(problems "")
if(found)
  list(JOIN found "\n  " listed)
  string(APPEND problems "Tests left entries in the home CTest gave them (${HOME}):\n  ${listed}\n")
endif()
if(NOT EXISTS "${HOME}/${layout_file}")
  string(APPEND problems "Tests removed ${HOME}/${layout_file}.\n")
else()
  file(SHA256 "${HOME}/${layout_file}" now_hash)
  string(SHA256 made_hash "${layout}")
  if(NOT now_hash STREQUAL made_hash)
    file(READ "${HOME}/${layout_file}" now)
    string(APPEND problems "Tests rewrote ${HOME}/${layout_file}; it now holds:\n${now}\n")
  endif()
endif()
if(problems)
  message(NOTICE "${problems}")
  message(FATAL_ERROR "A test program must keep to the home its main makes for it.")
endif()
