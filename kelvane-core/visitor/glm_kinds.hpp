#pragma once
// Which glm types are vectors and which are matrices, for the visitors that
// read, write and describe fields by their kind.

#include <type_traits>

#include <glm/fwd.hpp>

namespace kelvane_core::visitor {

template <class T>
struct IsVec : std::false_type {};
template <int N, class T>
struct IsVec<glm::vec<N, T>> : std::true_type {};

template <class T>
struct IsMat : std::false_type {};
template <int C, int R>
struct IsMat<glm::mat<C, R, float>> : std::true_type {};

}  // namespace kelvane_core::visitor
