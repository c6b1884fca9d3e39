# Writes the build identifier, the first 12 hexadecimal digits of the commit
# the tree was built from, into a C++ source. Run at every build; the file is
# rewritten only when the identifier changed, so an unchanged commit compiles
# nothing again. Outside a git checkout the identifier is twelve zeros.
#
#   cmake -DSOURCE_DIR=<repo> -DOUTPUT=<file.cpp> -P build_id.cmake

execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
  OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE status)
string(TOLOWER "${commit}" commit)
if(NOT status EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
  set(commit "000000000000")
endif()
string(SUBSTRING "${commit}" 0 12 build_id)

set(content "// Written by cmake/build_id.cmake at build time; do not edit.
#include \"game/wire/version.hpp\"

namespace game::wire {

std::string_view build_id() {
    return \"${build_id}\";
}

}  // namespace game::wire
")

if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
