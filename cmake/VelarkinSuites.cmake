# Run after a test program is built: asks it for its tests and writes the
# CTest file that runs it once per BATCH GoogleTest suites that follow one
# another in the listing (one process per test only for the suites listed in
# SPLIT). Starting a program costs most of a small test's time under the
# sanitizers (on two cores the sanitizer tests took 265 s at one suite a
# process, 179 s at eight), and a file's suites share their fixtures' set-up
# code anyway. A batch is named after its suites
# (game_tests.CarStep+CarStepGolden+...), so that `ctest -R CarStepGolden`
# still finds the process that runs a suite.
#
# Variables: PROGRAM (the test program), NAME (its target name), OUTPUT (the
# CTest file to write), SOURCE_DIR (the checkout), RESULTS (the folder for
# each process's XML report), BATCH (the most suites one process runs), SPLIT
# (suites run a test per process), SPLIT_ONE_AT_A_TIME (true: the tests of
# split suites never run at the same time).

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
# own and waits on the clock. Under the sanitizers two or more of them at once
# on a full machine starve each other past their deadlines (the bad-network
# test took 89 s beside three others on eight cores, 27 s alone): there they
# take turns, with any other tests beside them. They count as one of CTest's
# parallel slots each, so that on two cores a turn still leaves a core to the
# rest (as two slots each, a turn held the whole machine and the sanitizer
# tests took 260 s instead of 190).
macro(add_entry test filter lock)
  # A batch's name can outgrow a file name: reports are numbered instead.
  set(report "${NAME}_${count}")
  string(APPEND script
    "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES ${lock}ENVIRONMENT "
    "[==[${environment};GTEST_OUTPUT=xml:${RESULTS}/${report}.xml]==])\n")
  math(EXPR count "${count} + 1")
endmacro()
# Taking turns, they are the longest chain of a run: they start first (a
# high COST), or the last of them ran alone at the end of a 2-core run.
set(split_lock "")
if(SPLIT_ONE_AT_A_TIME)
  set(split_lock "RESOURCE_LOCK [==[${NAME}_split_suites]==] COST 1000 ")
endif()
if(NOT BATCH GREATER 0)
  set(BATCH 1)
endif()
set(batch "")
set(batch_filter "")
set(in_batch 0)
foreach(suite IN LISTS suites)
  if(in_batch EQUAL BATCH)
    add_entry("${NAME}.${batch}" "${batch_filter}" "")
    set(in_batch 0)
  endif()
  if(in_batch EQUAL 0)
    set(batch "${suite}")
    set(batch_filter "${suite}.*")
  else()
    string(APPEND batch "+${suite}")
    string(APPEND batch_filter ":${suite}.*")
  endif()
  math(EXPR in_batch "${in_batch} + 1")
endforeach()
if(in_batch GREATER 0)
  add_entry("${NAME}.${batch}" "${batch_filter}" "")
endif()
foreach(test IN LISTS singles)
  add_entry("${NAME}.${test}" "${test}" "${split_lock}")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
