#pragma once
// For tests: model inputs built to cost a loader the most, at full size or
// divided by `shrink` (the sanitizer builds run them smaller):
// - FBX files whose compressed arrays claim far more memory than the file
//   holds (2 MiB of file for 2 GiB of arrays; 260 KiB for 256 MiB);
// - an FBX file of one face with 200,000 corners on a wavy outline;
// - a text FBX of 16 MiB of commas;
// - 40 chains of nodes of one name, 1,000 deep (40,000 nodes);
// - a zigzag of 300,000 animation keys, every one a peak.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-math/curve/curve.hpp"

namespace kelvane_impl::resource::fbx::testing::hostile {

using Bytes = std::vector<std::uint8_t>;

Bytes arrays_inflating_to(std::uint64_t decoded_bytes, std::size_t arrays);
Bytes one_face_of(std::size_t corners);
Bytes text_of_commas(std::size_t bytes);
kelvane_impl::scene::graph::Graph chains_of_one_name(std::size_t chains, std::size_t depth);
std::vector<kelvane_math::curve::CurveKey> zigzag_keys(std::size_t count);

}  // namespace kelvane_impl::resource::fbx::testing::hostile
