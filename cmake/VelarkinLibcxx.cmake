# The libc++ build (cmake/clang-libcxx.cmake sets VELARKIN_LIBCXX): the
# simulation, common/, gltf/ and pictures/ (which maps are read with) and game/, with their tests, and nothing above them.
#
# A program built on libc++ must not link a C++ library that Debian built
# against libstdc++: two standard libraries and two exception runtimes would
# share one process. So every C++ dependency comes from source or as headers:
#   - GoogleTest and GoogleMock from Debian's sources in /usr/src/googletest,
#   - fmt and spdlog in their header-only forms,
#   - oneTBB from Debian's source package, built with this toolchain into
#     VELARKIN_LIBCXX_PREFIX (scripts/test-clang does that),
#   - nlohmann/json and backward-cpp are headers already.
# C libraries (OpenSSL, LZ4, libdw, the picture codecs) link as they are;
# OpenEXR, a C++ library, does not, so this build reads no OpenEXR picture.
#
# The top level includes this file in place of its own dependencies and
# layers; the targets keep their usual names, so common/ and game/ build
# unchanged.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELARKIN_LIBCXX needs clang with libc++: configure with --toolchain cmake/clang-libcxx.cmake")
endif()
set(VELARKIN_LIBCXX_PREFIX "" CACHE PATH "Where oneTBB built with libc++ is installed")
if(NOT VELARKIN_LIBCXX_PREFIX)
  message(FATAL_ERROR "VELARKIN_LIBCXX needs VELARKIN_LIBCXX_PREFIX: oneTBB built with libc++ (scripts/test-clang builds it)")
endif()
set(VELARKIN_BENCHMARKS OFF CACHE BOOL "Google Benchmark is built against libstdc++; no benchmarks here" FORCE)

# libc++ before 18 lets std::expected's value overwrite its has-a-value flag;
# every unit sees the sound form of common::Result's std::expected instead.
add_compile_options(-include ${PROJECT_SOURCE_DIR}/common/libcxx16_expected.hpp)

find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Backward REQUIRED PATHS /usr/lib/backward)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Only the oneTBB built here, never the system's.
find_package(TBB REQUIRED CONFIG PATHS ${VELARKIN_LIBCXX_PREFIX} NO_DEFAULT_PATH)

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES INTERFACE_COMPILE_DEFINITIONS "FMT_HEADER_ONLY=1")
add_library(spdlog::spdlog INTERFACE IMPORTED)
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_HEADER_ONLY;SPDLOG_FMT_EXTERNAL"
  INTERFACE_LINK_LIBRARIES "fmt::fmt;Threads::Threads")

set(VELARKIN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VELARKIN_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
include(GoogleTest)

add_subdirectory(common)
add_subdirectory(gltf)
add_subdirectory(pictures)
add_subdirectory(game)
