#include "kelvane-impl/utils/raw_mesh_builder.hpp"

namespace kelvane_impl::utils {

template class RawMeshBuilder<RawVertex>;

}  // namespace kelvane_impl::utils
