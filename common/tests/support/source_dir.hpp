#pragma once
// The checkout a test or benchmark program was built from, where its data
// files are (maps, golden files, fixtures). Every unit of such a program sees
// this header first, so `VELARKIN_SOURCE_DIR` reads like the path it names;
// the path itself is compiled into one generated unit per program, which
// keeps it out of every other unit and lets the compiler cache serve those to
// a checkout in another folder.

namespace common::testing {

// The checkout's absolute path, without a trailing slash.
const char* source_dir();

}  // namespace common::testing

#define VELARKIN_SOURCE_DIR (::common::testing::source_dir())
