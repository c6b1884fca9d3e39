#pragma once
// Gathers every resource handle found inside a reflected value (a scene, a
// user interface, a node): the scene loader waits for these before it
// hands a scene over. Lists of plain numbers are skipped whole; a handle is
// collected once, however often it is met; the walk never looks inside a
// resource's data.

#include <unordered_set>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_resource {

using ResourceSet = std::unordered_set<UntypedResource, UntypedResourceHash>;

void collect_used_resources(kelvane_core::reflect::Ref value, ResourceSet& resources);

}  // namespace kelvane_resource
