# Shared target settings: warnings, include root, sanitizers, determinism flags.

function(velarkin_defaults target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  # A deferred call reads its arguments when it runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL velarkin_unity [[${target}]])")
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(VELARKIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VELARKIN_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    # Without UndefinedBehaviorSanitizer's null and alignment checks: g++
    # puts one on every access through a pointer or a reference, inlined
    # library code included, and they cost a quarter of this build's compile
    # time and a tenth of its peak memory (a unit of the client's tests:
    # 131 s and 5.1 GB with them, 98 s and 4.7 GB without). What they find
    # is found anyway: an access through a null pointer faults, and
    # AddressSanitizer reports the fault with its stack; an unaligned load
    # is correct on x86-64, and the readers of outside bytes read them as
    # bytes. Every other check stays, and stays fatal.
    target_compile_options(${target} PUBLIC -fno-sanitize=null,alignment)
    # Every memory check a call into the sanitizer's runtime rather than code
    # of its own at each load and store: the same checks, and about an eighth
    # less compile time for the template-heavy units.
    target_compile_options(${target} PUBLIC $<$<CXX_COMPILER_ID:GNU>:--param=asan-instrumentation-with-call-threshold=0>)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(VELARKIN_SANITIZE_THREAD)
    # ThreadSanitizer does not follow a bare fence (the copy-on-write
    # shares of the simulation use one); g++ says so at each, which must not
    # stop the build: a report it leads to is read on its own merits.
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer -Wno-error=tsan)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
endfunction()

# Every target that computes simulation values: no fused multiply-add, no
# fast-math, no machine-specific instruction sets. The race must give the same
# bits on every machine. The flags are PUBLIC on the simulation library so that
# every target linking it (server, client, tests, benchmarks) compiles the
# inline number operators the same way.
function(velarkin_deterministic target)
  target_compile_options(${target} PUBLIC -ffp-contract=off -fno-fast-math)
endfunction()

# Collects the sources of a library folder: everything but tests/ and bench/.
function(velarkin_collect_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "/(tests|bench)/")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The checkout's path for a test or benchmark program's data files. Every
# unit reads VELARKIN_SOURCE_DIR through a header they all see first, and the
# one generated unit that answers it holds only the way from the program's
# folder to the checkout ("../.." for build/game/game_tests), found at run time
# from the program's own path: no unit then changes with the folder of the
# checkout, and the compiler cache serves every one of them to any clone.
function(velarkin_source_dir target)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_source_dir.cpp)
  get_target_property(program_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT program_dir)
    set(program_dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  file(RELATIVE_PATH to_checkout ${program_dir} ${PROJECT_SOURCE_DIR})
  file(CONFIGURE OUTPUT ${unit} CONTENT
"// Written by velarkin_source_dir() at configure time; do not edit.
#include \"common/tests/support/source_dir.hpp\"

#include <filesystem>
#include <string>

const char* common::testing::source_dir() {
    static const std::string dir = [] {
        const auto program = std::filesystem::read_symlink(\"/proc/self/exe\");
        return std::filesystem::canonical(program.parent_path() / \"@to_checkout@\").string();
    }();
    return dir.c_str();
}
" @ONLY)
  target_sources(${target} PRIVATE ${unit})
  set_source_files_properties(${unit} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                              SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_options(${target} PRIVATE
    "SHELL:-include ${PROJECT_SOURCE_DIR}/common/tests/support/source_dir.hpp")
endfunction()

# The headers every test unit reads, compiled once per test program: the
# GoogleTest and GoogleMock headers alone take most of the compile time of a
# small test unit. Only headers of the system and of other projects belong
# here (named in angle brackets), never the project's own: the precompiled
# form then does not depend on the checkout's folder.
set(VELARKIN_TEST_PRECOMPILED_HEADERS
    <gmock/gmock.h>
    <gtest/gtest.h>
    CACHE INTERNAL "the headers precompiled for every test program")
function(velarkin_test_headers target)
  if(VELARKIN_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${VELARKIN_TEST_PRECOMPILED_HEADERS})
  endif()
endfunction()

# The sources of each folder compiled as one unit, for libraries and
# programs alike: the standard library's, GoogleTest's and the engine's
# template-heavy headers take most of a file's compile time, and a unit parses
# and instantiates them once for the whole folder (about a third of the
# processor time of compiling the files one by one). Files in one folder
# therefore share their file-scope names: helpers two of them need live in a
# header beside them, and names in anonymous namespaces or static differ
# between the files of a folder. A type from one file's anonymous namespace
# then sits in a unit whose main file is another, which g++ reports as
# subobject linkage: a warning about a layout that is right.
#
# With VELARKIN_UNITY_SCOPE=target (as CI builds) a unit holds every source
# of a library or program instead, so that a program's headers are parsed and
# its templates instantiated once rather than once per folder: from nothing,
# about a fifth less processor time in the release build and over a quarter
# less under the sanitizers, at the price of recompiling the whole program
# after an edit to any of its files. Its files then share their file scope
# across folders too, so a name in one file's anonymous namespace differs
# from those of every other file of the target.
#
# Called for every target by velarkin_defaults, deferred to the end of the
# folder's CMakeLists so that every source and source property is known.
# Files with compile options of their own form units with the files that have
# the same options; a group of one file stays as it is, and so does a file
# marked SKIP_UNITY_BUILD_INCLUSION (its file-scope names would meet others').
function(velarkin_unity target)
  if(NOT VELARKIN_UNITY_BUILD)
    return()
  endif()
  # The units are written here rather than by CMake's own unity build, whose
  # units include each file by its absolute path: such a unit differs in every
  # checkout and the compiler cache could never serve it to another clone.
  # These include each file by its path under the checkout, found through the
  # include root every target has.
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(groups)
  set(kept)
  foreach(source IN LISTS sources)
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${target_dir})
    if(NOT absolute MATCHES "\\.cpp$" OR source MATCHES "\\$<")
      list(APPEND kept ${source})
      continue()
    endif()
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${absolute})
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${absolute} generated)
    if(generated OR path MATCHES "^\\.\\./")
      list(APPEND kept ${source})
      continue()
    endif()
    get_source_file_property(options ${absolute} COMPILE_OPTIONS)
    get_source_file_property(definitions ${absolute} COMPILE_DEFINITIONS)
    get_source_file_property(alone ${absolute} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT definitions STREQUAL "NOTFOUND" OR alone)
      list(APPEND kept ${source})
      continue()
    endif()
    if(VELARKIN_UNITY_SCOPE STREQUAL "target")
      set(group ${target})
    else()
      get_filename_component(folder ${path} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" group)
    endif()
    if(NOT options STREQUAL "NOTFOUND")
      string(MAKE_C_IDENTIFIER "${options}" suffix)
      string(APPEND group "_with${suffix}")
      set(options_${group} "${options}")
    endif()
    list(APPEND groups ${group})
    list(APPEND files_${group} ${source})
    list(APPEND paths_${group} ${path})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  # A whole-target unit of a large program can take more memory to compile
  # than a small machine has (the engine's tests under the sanitizers took
  # about 8 GB as one unit): VELARKIN_UNITY_PARTS on the target cuts each of
  # its groups into that many units of neighbouring folders.
  get_target_property(parts ${target} VELARKIN_UNITY_PARTS)
  if(NOT parts OR NOT VELARKIN_UNITY_SCOPE STREQUAL "target")
    set(parts 1)
  endif()
  set(united FALSE)
  set(united_files)
  foreach(group IN LISTS groups)
    list(LENGTH files_${group} count)
    if(count EQUAL 1)
      list(APPEND kept ${files_${group}})
      continue()
    endif()
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      list(GET paths_${group} ${index} path)
      # A folder stays whole within one unit, as it is in the folder-scope
      # build, so that no file meets a neighbour's names in one build only.
      get_filename_component(folder ${path} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" folder_key)
      if(NOT DEFINED part_of_${folder_key})
        math(EXPR part_of_${folder_key} "${index} * ${parts} / ${count}")
      endif()
      set(name ${group})
      if(parts GREATER 1)
        set(name ${group}_part${part_of_${folder_key}})
      endif()
      if(NOT DEFINED unit_${name})
        set(unit_${name} "")
        list(APPEND names_${group} ${name})
      endif()
      string(APPEND unit_${name} "#include \"${path}\"\n")
    endforeach()
    list(APPEND united_files ${files_${group}})
    foreach(name IN LISTS names_${group})
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${name}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "// Written by velarkin_unity() at configure time; do not edit.\n${unit_${name}}" @ONLY)
      list(APPEND kept ${unit})
      if(DEFINED options_${group})
        set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS "${options_${group}}")
      endif()
    endforeach()
    set(united TRUE)
  endforeach()
  # The target compiles its units in place of the files they include (a
  # source property would reach every target of the folder).
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  if(united)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    velarkin_units_alone(${target} ${united_files})
  endif()
endfunction()

# A unit hides what a file forgets to include when a file before it in the
# same unit included it, and a unit's files see each other's declarations:
# a file may then build only in the unity build. With VELARKIN_UNITS_ALONE
# (scripts/test sets it), every file a target with the property
# VELARKIN_UNITS_ALONE puts into its units is also checked on its own: a
# target <target>_units_alone compiles each file with the target's own
# flags, definitions and libraries, syntax only (scripts/syntax-only: a
# front-end pass, no code made), so that the release build fails where
# `-DVELARKIN_UNITY_BUILD=OFF` would. The pass goes through the build's
# compiler launcher (the compiler cache): a file that passed is not checked
# again until it or a header it reads changes, in any checkout; a failure is
# never kept.
option(VELARKIN_UNITS_ALONE "Check each file of the client's units on its own as well" OFF)
function(velarkin_units_alone target)
  get_target_property(wanted ${target} VELARKIN_UNITS_ALONE)
  if(NOT VELARKIN_UNITS_ALONE OR NOT wanted)
    return()
  endif()
  set(checked ${target}_units_alone)
  add_library(${checked} OBJECT ${ARGN})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${checked} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  set_target_properties(${checked} PROPERTIES
    CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/scripts/syntax-only;${CMAKE_CXX_COMPILER_LAUNCHER}")
endfunction()

# The names of the GoogleTest suites and tests a source file defines, each
# suite as `Suite` and each test as `Suite.Test` (one TEST line each, as
# clang-format writes them).
function(velarkin_defined_tests out file)
  file(STRINGS ${file} lines REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)" defined "${line}")
    list(APPEND names ${CMAKE_MATCH_1} ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# One GoogleTest program per library, from every .cpp under <dir>/tests/
# but those of a folder with a CMakeLists.txt of its own (a test plug-in);
# the further arguments are the libraries it links.
#
# The suites in SPLIT_SUITES run a test per process.
#
# The suites whose cost is drawing in software (DRAWING_SUITES, suites or
# single Suite.Test names) carry the label `drawing`, the few of them in
# DRAWING_SAMPLES `drawing_sample` (see velarkin_discover_suites). The files
# that define a suite or test named in DRAWING_SUITES build a second program,
# named by DRAWING_PROGRAM: they are found in the sources at configure time,
# so that a new drawing suite moves there by being named. A file with plain
# suites beside drawing ones goes with them, and so does a file that checks
# more without the sanitizers (it reads __SANITIZE_ADDRESS__). The files that
# define no test (maps and helpers built in code) go to both.
# The release build runs the drawing tests and the sanitizer build every
# plain one (scripts/test): in an optimised build without sanitizers the
# plain program is left out of `all`, and CTest knows its tests only once it
# has been built by name (cmake --build build --target client_tests), unless
# VELARKIN_PLAIN_TESTS_OPTIMISED builds it there too.
function(velarkin_test_program name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DRAWING_PROGRAM" "DRAWING_SUITES;DRAWING_SAMPLES;SPLIT_SUITES")
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${dir}/tests/*/CMakeLists.txt)
  foreach(own_list ${own})
    get_filename_component(folder ${own_list} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${folder}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  if(NOT arg_DRAWING_PROGRAM)
    if(arg_DRAWING_SUITES OR arg_DRAWING_SAMPLES)
      message(FATAL_ERROR "${name} names drawing suites without a DRAWING_PROGRAM to hold them.")
    endif()
    velarkin_test_target(${name} "${srcs}" ${arg_UNPARSED_ARGUMENTS})
    velarkin_discover_suites(${name})
    set_property(TARGET ${name} PROPERTY VELARKIN_SPLIT_SUITES ${arg_SPLIT_SUITES})
    return()
  endif()

  set(drawing ${arg_DRAWING_PROGRAM})
  set(sources_plain "")
  set(sources_drawing "")
  set(support "")
  set(defined_plain "")
  set(defined_drawing "")
  foreach(source IN LISTS srcs)
    velarkin_defined_tests(defined ${source})
    if(NOT defined)
      list(APPEND support ${source})
      continue()
    endif()
    # A file that checks something only without AddressSanitizer (an
    # allocation count, a memory cap, a run at full scale) goes where the
    # release build runs it.
    file(STRINGS ${source} unsanitized REGEX "__SANITIZE_ADDRESS__")
    set(kind plain)
    if(unsanitized)
      set(kind drawing)
    endif()
    foreach(named IN LISTS arg_DRAWING_SUITES)
      if(named IN_LIST defined)
        set(kind drawing)
        break()
      endif()
    endforeach()
    list(APPEND sources_${kind} ${source})
    list(APPEND defined_${kind} ${defined})
  endforeach()
  # A name that no file defines is a slip (a renamed suite would otherwise
  # move between builds unseen); the program checks the same against its
  # own listing once it is built (VelarkinSuites.cmake).
  foreach(named IN LISTS arg_DRAWING_SUITES arg_DRAWING_SAMPLES)
    if(NOT named IN_LIST defined_drawing)
      message(FATAL_ERROR "No test source of ${name} defines ${named}, which its drawing lists name.")
    endif()
  endforeach()
  set(split_plain "")
  set(split_drawing "")
  foreach(named IN LISTS arg_SPLIT_SUITES)
    if(named IN_LIST defined_plain)
      list(APPEND split_plain ${named})
    endif()
    if(named IN_LIST defined_drawing)
      list(APPEND split_drawing ${named})
    endif()
    if(NOT named IN_LIST defined_plain AND NOT named IN_LIST defined_drawing)
      message(FATAL_ERROR "No test source of ${name} defines the suite ${named}, which its split suites name.")
    endif()
  endforeach()

  set(left_out FALSE)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$" AND NOT VELARKIN_SANITIZE
     AND NOT VELARKIN_SANITIZE_THREAD AND NOT VELARKIN_PLAIN_TESTS_OPTIMISED)
    set(left_out TRUE)
  endif()
  velarkin_test_target(${name} "${sources_plain};${support}" ${arg_UNPARSED_ARGUMENTS})
  if(left_out)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    velarkin_discover_suites(${name} LEFT_OUT_OF_ALL)
  else()
    velarkin_discover_suites(${name})
  endif()
  set_property(TARGET ${name} PROPERTY VELARKIN_SPLIT_SUITES ${split_plain})
  # Under AddressSanitizer and UndefinedBehaviorSanitizer only the drawing
  # samples run of the drawing tests (scripts/test), so the drawing program
  # holds just the files that such a run needs: those with a sample, or with a
  # test that is not a drawing one (a plain suite beside drawing ones, a check
  # that reads __SANITIZE_ADDRESS__). The drawing names its files no longer
  # define are left out of its lists with them.
  set(drawing_suites ${arg_DRAWING_SUITES})
  if(VELARKIN_SANITIZE)
    set(needed "")
    set(kept_defined "")
    foreach(source IN LISTS sources_drawing)
      velarkin_defined_tests(defined ${source})
      set(wanted FALSE)
      foreach(test IN LISTS defined)
        if(NOT test MATCHES "^([A-Za-z0-9_]+)\\.")
          continue()
        endif()
        set(suite ${CMAKE_MATCH_1})
        if(test IN_LIST arg_DRAWING_SAMPLES OR suite IN_LIST arg_DRAWING_SAMPLES
           OR NOT (test IN_LIST arg_DRAWING_SUITES OR suite IN_LIST arg_DRAWING_SUITES))
          set(wanted TRUE)
          break()
        endif()
      endforeach()
      if(wanted)
        list(APPEND needed ${source})
        list(APPEND kept_defined ${defined})
      endif()
    endforeach()
    set(sources_drawing ${needed})
    # Of the drawing and the split names, those the kept files still define.
    foreach(names IN ITEMS drawing_suites split_drawing)
      set(kept "")
      foreach(named IN LISTS ${names})
        if(named IN_LIST kept_defined)
          list(APPEND kept ${named})
        endif()
      endforeach()
      set(${names} ${kept})
    endforeach()
  endif()
  velarkin_test_target(${drawing} "${sources_drawing};${support}" ${arg_UNPARSED_ARGUMENTS})
  velarkin_discover_suites(${drawing})
  set_property(TARGET ${drawing} PROPERTY VELARKIN_SPLIT_SUITES ${split_drawing})
  set_property(TARGET ${drawing} PROPERTY VELARKIN_DRAWING_SUITES ${drawing_suites})
  set_property(TARGET ${drawing} PROPERTY VELARKIN_DRAWING_SAMPLES ${arg_DRAWING_SAMPLES})
endfunction()

# A GoogleTest program from the given sources, linking the further arguments.
function(velarkin_test_target name srcs)
  add_executable(${name} ${srcs})
  velarkin_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  velarkin_source_dir(${name})
  velarkin_test_headers(${name})
  # An optimised build tests the libraries as they ship; the test programs'
  # own code (GoogleTest's and GoogleMock's templates, the cases) is built at
  # -Og, which takes about a third less compile time than -O2 (a unit of the
  # client's tests: 70 s, against 79 s at -O1) and runs the cases no slower
  # that anyone would notice.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
  # CTest starts the program once per suite. Position-independent, it spends
  # most of that start relocating itself (about 0.8 s under the sanitizers,
  # against 0.25 s at a fixed address), which adds minutes to a test run.
  target_link_options(${name} PRIVATE -no-pie)
  set_property(GLOBAL APPEND PROPERTY VELARKIN_TEST_PROGRAMS ${name})
endfunction()

# After the program is built it lists its tests, and CTest runs it once per
# batch of up to VELARKIN_SUITES_PER_PROCESS GoogleTest suites (see
# VelarkinSuites.cmake). A suite whose tests each run for long is named in
# the target's VELARKIN_SPLIT_SUITES property and runs a test per process, so
# that a parallel run spreads them over the cores. Suites (or single tests)
# whose cost is drawing in software are named in VELARKIN_DRAWING_SUITES and
# carry the label `drawing`; the few of them named in VELARKIN_DRAWING_SAMPLES
# carry `drawing_sample` and run under the sanitizers as well.
# Each process writes its XML report under <build>/test-results, which
# scripts/test adds up into the count of tests run and skipped.
#
# A program the build makes that has not been built fails as a test of its
# own (<name>_NOT_BUILT), so that its tests are never left out unseen; one
# LEFT_OUT_OF_ALL has no tests until it is built by name.
function(velarkin_discover_suites name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LEFT_OUT_OF_ALL" "" "")
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D PROGRAM=$<TARGET_FILE:${name}>
      -D NAME=${name}
      -D OUTPUT=${base}.cmake
      -D SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -D RESULTS=${CMAKE_BINARY_DIR}/test-results
      -D "SPLIT=$<TARGET_PROPERTY:${name},VELARKIN_SPLIT_SUITES>"
      -D "DRAWING=$<TARGET_PROPERTY:${name},VELARKIN_DRAWING_SUITES>"
      -D "DRAWING_SAMPLES=$<TARGET_PROPERTY:${name},VELARKIN_DRAWING_SAMPLES>"
      -D SPLIT_ONE_AT_A_TIME=$<OR:$<BOOL:${VELARKIN_SANITIZE}>,$<BOOL:${VELARKIN_SANITIZE_THREAD}>>
      -D BATCH=${VELARKIN_SUITES_PER_PROCESS}
      -P ${PROJECT_SOURCE_DIR}/cmake/VelarkinSuites.cmake
    BYPRODUCTS ${base}.cmake
    VERBATIM)
  set(not_built "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n")
  if(arg_LEFT_OUT_OF_ALL)
    set(not_built "")
  endif()
  file(WRITE ${base}_include.cmake
"if(EXISTS \"${base}.cmake\")
  include(\"${base}.cmake\")
${not_built}endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# One Google Benchmark program per library, from every .cpp under <dir>/bench/.
# A benchmark program, built by the target `benchmarks`.
function(velarkin_benchmark name)
  set_property(GLOBAL APPEND PROPERTY VELARKIN_BENCH_PROGRAMS ${name})
endfunction()

function(velarkin_bench_program name dir)
  if(NOT VELARKIN_BENCHMARKS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  # A bench folder with a CMakeLists.txt of its own builds a program of its own.
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${dir}/bench/*/CMakeLists.txt)
  foreach(own_list ${own})
    get_filename_component(folder ${own_list} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${folder}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  # Run by hand (cmake --build build --target game_bench), not by a plain
  # build or CI's tests: a benchmark is measured, not tested. CI builds
  # them all (the target `benchmarks`), so that none stops compiling unseen.
  add_executable(${name} EXCLUDE_FROM_ALL ${srcs})
  velarkin_benchmark(${name})
  velarkin_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main)
  velarkin_source_dir(${name})
endfunction()

# Compile checks: each case of `source` built as a target of its own, left
# out of `all`, with `define`=<case>, linking `library`; its test builds it
# and passes only when the compiler refuses it with the case's refusal (a
# regular expression). Case 0 has no refusal and must build, so that a case
# fails for what it breaks and not for a header that no longer compiles. The
# builds share the build folder's one Ninja, one at a time.
#   velarkin_compile_checks(PREFIX step_rows_compile SOURCE rows.cpp DEFINE ROWS_CASE LIBRARY velarkin_common
#                           NAMES compiles_in_order row_before_its_gate REFUSALS "" "a row takes a record")
function(velarkin_compile_checks)
  cmake_parse_arguments(PARSE_ARGV 0 check "" "PREFIX;SOURCE;DEFINE;LIBRARY" "NAMES;REFUSALS")
  list(LENGTH check_NAMES count)
  math(EXPR last "${count} - 1")
  foreach(case RANGE ${last})
    list(GET check_NAMES ${case} name)
    list(GET check_REFUSALS ${case} refusal)
    set(target ${check_PREFIX}_${name})
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${check_SOURCE})
    target_compile_definitions(${target} PRIVATE ${check_DEFINE}=${case})
    target_link_libraries(${target} PRIVATE ${check_LIBRARY})
    velarkin_defaults(${target})
    add_test(NAME ${target} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
    set_tests_properties(${target} PROPERTIES LABELS compile_check RESOURCE_LOCK velarkin_build_folder)
    if(NOT case EQUAL 0)
      set_tests_properties(${target} PROPERTIES PASS_REGULAR_EXPRESSION "${refusal}")
    endif()
  endforeach()
endfunction()
