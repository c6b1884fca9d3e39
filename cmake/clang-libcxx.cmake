# The second toolchain: clang 16 with its own C++ library, libc++ 16.
#
#   cmake -S . -B build-clang -G Ninja --toolchain cmake/clang-libcxx.cmake
#
# scripts/test-clang configures with it. It builds the simulation (common/,
# game/) and their tests only, to show that a second compiler and standard
# library compute the same races bit for bit (see cmake/VelarkinLibcxx.cmake).
#
# clang's defaults differ from g++'s where the race is concerned: clang fuses
# a multiplication and an addition into one rounding (-ffp-contract=on) unless
# told not to, where g++ in strict ISO mode does not. The simulation's number
# rules are therefore given explicitly for every unit of this build: each
# operation rounded on its own, no fast-math, and no instruction set beyond
# the x86-64 baseline (no -march).
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off -fno-fast-math")
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++ -ffp-contract=off -fno-fast-math")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++")
# Read by the top level: the libc++ build takes only what it can link.
set(VELARKIN_LIBCXX ON CACHE BOOL "Build the simulation and its tests with libc++ only" FORCE)
