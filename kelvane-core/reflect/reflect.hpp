#pragma once
// Everything a type needs to take part in reflection: the interface and its
// tables, the declaring macros, and the reflection of leaves, optional
// values, handles, pools, fixed arrays, lists, hash maps and GLM values, with field
// paths and the recursive walk. See kelvane-core/README.md for a worked
// example.

#include "kelvane-core/reflect/apply.hpp"      // IWYU pragma: export
#include "kelvane-core/reflect/array.hpp"      // IWYU pragma: export
#include "kelvane-core/reflect/declare.hpp"    // IWYU pragma: export
#include "kelvane-core/reflect/glm.hpp"        // IWYU pragma: export
#include "kelvane-core/reflect/handle.hpp"     // IWYU pragma: export
#include "kelvane-core/reflect/hash_map.hpp"   // IWYU pragma: export
#include "kelvane-core/reflect/interface.hpp"  // IWYU pragma: export
#include "kelvane-core/reflect/leaves.hpp"     // IWYU pragma: export
#include "kelvane-core/reflect/list.hpp"       // IWYU pragma: export
#include "kelvane-core/reflect/optional.hpp"   // IWYU pragma: export
#include "kelvane-core/reflect/path.hpp"       // IWYU pragma: export
#include "kelvane-core/reflect/pool.hpp"       // IWYU pragma: export
