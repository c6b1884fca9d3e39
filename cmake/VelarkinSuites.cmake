# Run after a test program is built: asks it for its tests and writes the
# CTest file that runs it once per GoogleTest suite (one process per test
# only for the suites listed in SPLIT). Starting a program costs most of a
# small test's time under the sanitizers, and a suite's tests share their
# fixtures' set-up code anyway.
#
# Variables: PROGRAM (the test program), NAME (its target name), OUTPUT (the
# CTest file to write), SOURCE_DIR (the checkout), RESULTS (the folder for
# each process's XML report), SPLIT (suites run a test per process).

cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} could not list its tests (${status}):\n${listing}${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "# Written after ${NAME} was built; do not edit.\n")
set(suite "")
set(count 0)
foreach(line IN LISTS lines)
  # A suite line ends with its dot, maybe followed by the type of a typed
  # suite; a test line is indented. gtest_main's own greeting is neither.
  if(line MATCHES "^([^ #]+)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite IN_LIST SPLIT)
      list(APPEND suites "${suite}")
    endif()
  elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "" AND suite IN_LIST SPLIT)
    list(APPEND singles "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(environment "VELARKIN_SOURCE_DIR=${SOURCE_DIR}")
# A test of a split suite drives a server and its clients on threads of its
# own and waits on the clock: it counts as two of CTest's parallel slots, so
# that a full machine does not starve it past its deadlines.
macro(add_entry test filter processors)
  string(MAKE_C_IDENTIFIER "${test}" report)
  string(APPEND script
    "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES PROCESSORS ${processors} ENVIRONMENT "
    "[==[${environment};GTEST_OUTPUT=xml:${RESULTS}/${report}.xml]==])\n")
  math(EXPR count "${count} + 1")
endmacro()
foreach(suite IN LISTS suites)
  add_entry("${NAME}.${suite}" "${suite}.*" 1)
endforeach()
foreach(test IN LISTS singles)
  add_entry("${NAME}.${test}" "${test}" 2)
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
