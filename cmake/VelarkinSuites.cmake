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
# Tests whose cost is drawing in software (Mesa's llvmpipe under Xvfb) carry
# the label `drawing`: such a test costs the same in any build, so
# scripts/test runs them in the release build only. A few of them, named as
# samples, carry `drawing_sample` instead and run under the sanitizers too,
# so that the code under every kind of view is still checked there. Drawing
# and sampled tests run in batches of their own, never beside plain ones.
#
# Variables: PROGRAM (the test program), NAME (its target name), OUTPUT (the
# CTest file to write), SOURCE_DIR (the checkout), RESULTS (the folder for
# each process's XML report), BATCH (the most suites one process runs), SPLIT
# (suites run a test per process), SPLIT_ONE_AT_A_TIME (true: the tests of
# split suites never run at the same time), DRAWING (suites, or single
# Suite.Test names, that draw in software), DRAWING_SAMPLES (Suite.Test names
# among those that run under the sanitizers too).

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
# Each suite goes to one kind: plain, or drawing (its whole self named in
# DRAWING). A test named on its own (a sample, a drawing test of a plain
# suite, a test of a split suite) runs as an entry of its own, and the batch
# of its suite leaves it out.
set(plain_suites "")
set(drawing_suites "")
set(singles "")
set(all_suites "")
foreach(line IN LISTS lines)
  # A suite line ends with its dot, maybe followed by the type of a typed
  # suite; a test line is indented. gtest_main's own greeting is neither.
  if(line MATCHES "^([^ #]+)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND all_suites "${suite}")
    if(suite IN_LIST SPLIT)
    elseif(suite IN_LIST DRAWING)
      list(APPEND drawing_suites "${suite}")
    else()
      list(APPEND plain_suites "${suite}")
    endif()
  elseif(line MATCHES "^  ([^ #]+)" AND NOT suite STREQUAL "")
    set(test "${suite}.${CMAKE_MATCH_1}")
    if(suite IN_LIST SPLIT)
      list(APPEND singles "${test}")
    elseif(test IN_LIST DRAWING_SAMPLES OR test IN_LIST DRAWING)
      list(APPEND singles "${test}")
      list(APPEND left_out_${suite} "${test}")
    endif()
  endif()
endforeach()
# A name in the lists that the program does not have is a slip (a renamed
# test would otherwise move between builds unseen).
foreach(named IN LISTS DRAWING DRAWING_SAMPLES)
  if(NOT named IN_LIST all_suites AND NOT named IN_LIST singles)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${NAME} has no suite or test ${named}, which its drawing lists name.")
  endif()
endforeach()
foreach(named IN LISTS DRAWING_SAMPLES)
  string(REGEX REPLACE "\\..*" "" of "${named}")
  if(NOT of IN_LIST DRAWING)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${NAME}: the sample ${named} is not a drawing test.")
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
macro(add_entry test filter lock label)
  # A batch's name can outgrow a file name: reports are numbered instead.
  set(report "${NAME}_${count}")
  set(labels "")
  if(NOT "${label}" STREQUAL "")
    set(labels "LABELS [==[${label}]==] ")
  endif()
  string(APPEND script
    "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES ${lock}${labels}ENVIRONMENT "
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
# Up to BATCH suites that follow one another form one entry, without the
# tests of theirs that run on their own.
macro(add_batches suites label)
  set(batch "")
  set(batch_filter "")
  set(batch_out "")
  set(in_batch 0)
  foreach(suite IN LISTS ${suites})
    if(in_batch EQUAL BATCH)
      add_entry("${NAME}.${batch}" "${batch_filter}${batch_out}" "" "${label}")
      set(in_batch 0)
    endif()
    if(in_batch EQUAL 0)
      set(batch "${suite}")
      set(batch_filter "${suite}.*")
      set(batch_out "")
    else()
      string(APPEND batch "+${suite}")
      string(APPEND batch_filter ":${suite}.*")
    endif()
    foreach(test IN LISTS left_out_${suite})
      if(batch_out STREQUAL "")
        set(batch_out "-${test}")
      else()
        string(APPEND batch_out ":${test}")
      endif()
    endforeach()
    math(EXPR in_batch "${in_batch} + 1")
  endforeach()
  if(in_batch GREATER 0)
    add_entry("${NAME}.${batch}" "${batch_filter}${batch_out}" "" "${label}")
  endif()
endmacro()
add_batches(plain_suites "")
add_batches(drawing_suites drawing)
foreach(test IN LISTS singles)
  set(label "")
  if(test IN_LIST DRAWING_SAMPLES)
    set(label drawing_sample)
  elseif(test IN_LIST DRAWING)
    set(label drawing)
  else()
    string(REGEX REPLACE "\\..*" "" of "${test}")
    if(of IN_LIST DRAWING)
      set(label drawing)
    endif()
  endif()
  set(lock "")
  string(REGEX REPLACE "\\..*" "" of "${test}")
  if(of IN_LIST SPLIT)
    set(lock "${split_lock}")
  endif()
  add_entry("${NAME}.${test}" "${test}" "${lock}" "${label}")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} listed no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
