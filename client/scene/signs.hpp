#pragma once
// Trackside signs and billboards. A sign mesh shows pictures of one atlas
// built into the program, chosen by the u of its third texture coordinates
// (picture floor(u / 16)). Billboards are modelled on one of two stock
// pictures, a wide one and a tall one; on load each gets a picture of its
// pool, in turn from a start that depends only on where the billboards
// stand, so every load on every machine shows the same ones.
//
// The connected pieces of a geometry (shared triangles, or corners at the
// same place to the millimetre) are also what the pad screens and the speed
// bands measure.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "common/error.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-math/triangle.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::signs {

inline constexpr std::uint32_t cell = 384;
inline constexpr std::uint32_t columns = 6;
inline constexpr float picture_step = 16.0f;  // u per picture

// What rebuilds the atlases and their list.
inline constexpr std::string_view rebuild_command = "build/client/build_signs data";

struct Piece {
    std::vector<std::uint32_t> vertices;  // increasing
    glm::vec3 centre{0.0f};               // of the box around the vertices
};

// The place of a position to the millimetre: each coordinate times 1000,
// rounded half away from zero, saturating, NaN as 0.
std::array<std::int64_t, 3> millimetre_key(glm::vec3 position);
// Times 100 likewise: the centimetres the billboard hash reads.
std::int64_t centimetres(float value);

// A float's place in the IEEE total order, as a signed integer.
std::int32_t total_key(float value);

// Joins the sets of a and b: b's root under a's, roots found with path
// halving.
void join(std::vector<std::uint32_t>& parents, std::uint32_t a, std::uint32_t b);

// The connected pieces, in the order of their lowest vertex. A triangle
// naming a vertex past the positions is a broken call and stops the program.
std::vector<Piece> pieces(std::span<const glm::vec3> positions,
                          std::span<const kelvane_math::TriangleDefinition> triangles);

struct Pool {
    std::uint32_t any = 0;                // the stock picture the billboard is modelled on
    std::vector<std::uint32_t> pictures;  // the members, in list order
};

// The pictures of a list text; a list that breaks the layout stops the
// program (it is built in, so only a wrong build can break it).
std::uint32_t pictures_of(std::string_view list);
std::array<Pool, 2> pools_of(std::string_view list);  // wide, then tall
// Of the built-in list.
std::uint32_t pictures();
std::array<Pool, 2> pools();

// Rows of the atlas for a picture count: ceil(count / 6).
std::uint32_t rows_for(std::uint32_t pictures);
// Stops the program unless an atlas of that size holds `pictures` cells.
void check_atlas_size(std::uint32_t width, std::uint32_t height, std::uint32_t pictures);

// The built-in atlas's size in pixels, decoded.
std::array<std::uint32_t, 2> size();
// The shared atlas texture, made on the first call.
kelvane_texture::texture_resource::TextureResource texture();

// The FNV-1a hash of the billboard pieces' centres, in their sorted order.
std::uint64_t hash_centres(std::span<const glm::vec3> centres);

// The new u of every vertex (the old one where nothing changed) and the
// count of billboards given a picture.
struct Chosen {
    std::vector<float> u;
    std::uint64_t billboards = 0;
};
Chosen choose(std::span<const glm::vec3> positions, std::span<const float> u,
              std::span<const kelvane_math::TriangleDefinition> triangles, const std::array<Pool, 2>& pools);

// Gives the billboards of one geometry their pictures, in place; the count
// given. A geometry without positions or picture coordinates is a map fault.
common::Result<std::uint64_t> choose_billboards(std::string_view track, std::string_view screen,
                                                kelvane_impl::scene::mesh::surface::SurfaceData& data);

}  // namespace client::scene::signs
