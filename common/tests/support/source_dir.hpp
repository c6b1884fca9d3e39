#pragma once
// The checkout a test or benchmark program was built from, where its data
// files are (maps, golden files, fixtures). Every unit of such a program sees
// this header first, so `VELARKIN_SOURCE_DIR` reads like the path it names.
// One generated unit per program answers it from the program's own path and
// the way from its build folder to the checkout, so no unit holds the
// checkout's folder and the compiler cache serves them all to another clone.

namespace common::testing {

// The checkout's absolute path, without a trailing slash.
const char* source_dir();

}  // namespace common::testing

#define VELARKIN_SOURCE_DIR (::common::testing::source_dir())
