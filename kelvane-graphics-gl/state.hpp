#pragma once
// The OpenGL server's cache of GL state. Every change of cached state goes
// through the server's setters, which compare with the cached value and send
// the GL call only on a difference; nothing reads GL state back. Names only:
// no GL header here.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-graphics/query.hpp"
#include "kelvane-graphics/stats.hpp"

struct SDL_Window;

namespace kelvane_graphics_gl {

using kelvane_graphics::BlendEquation;
using kelvane_graphics::BlendFunc;
using kelvane_graphics::ColorMask;
using kelvane_graphics::CompareFunc;
using kelvane_graphics::CullFace;
using kelvane_graphics::PipelineStatistics;
using kelvane_graphics::PolygonFillMode;
using kelvane_graphics::StencilFunc;
using kelvane_graphics::StencilOp;
using kelvane_graphics::Viewport;

inline constexpr std::uint32_t texture_unit_count = 32;

// The targets of a unit's four slots, in slot order: 2D, 3D, 1D, cube map.
inline constexpr std::array<std::uint32_t, 4> texture_slot_targets{0x0DE1, 0x806F, 0x0DE0, 0x8513};

struct TextureSlot {
    std::uint32_t target = 0;
    std::optional<std::uint32_t> texture;
};

struct TextureUnit {
    std::array<TextureSlot, 4> slots{TextureSlot{texture_slot_targets[0], std::nullopt},
                                     TextureSlot{texture_slot_targets[1], std::nullopt},
                                     TextureSlot{texture_slot_targets[2], std::nullopt},
                                     TextureSlot{texture_slot_targets[3], std::nullopt}};
};

// A released query name and the kind it answered last; GL refuses to begin a
// name with another target than the one it was first used with.
struct ReleasedQuery {
    std::uint32_t id = 0;
    std::optional<kelvane_graphics::QueryKind> used_as;
};

struct InnerState {
    void* context = nullptr;        // the SDL GL context, current on the creating thread
    SDL_Window* surface = nullptr;  // the window whose buffers are swapped
    std::vector<ReleasedQuery> live_queries;
    StencilOp stencil_op;
    Viewport viewport{{0, 0}, {1, 1}};
    PipelineStatistics statistics;
    ColorMask color_write;
    StencilFunc stencil_func;
    BlendFunc blend_func;
    kelvane_core::color::Color clear_color{0, 0, 0, 0};
    std::int32_t clear_stencil = 0;
    float clear_depth = 1.0f;
    std::uint32_t draw_framebuffer = 0;
    std::uint32_t read_framebuffer = 0;
    std::uint32_t program = 0;
    std::array<TextureUnit, texture_unit_count> texture_units{};
    std::uint32_t active_texture_unit = 0;
    std::uint32_t vertex_array = 0;
    BlendEquation blend_equation;
    bool blend_enabled = false;
    bool depth_test_enabled = false;
    bool depth_write = true;
    bool stencil_test_enabled = false;
    CullFace cull_face = CullFace::Back;
    bool culling_enabled = false;
    bool scissor_test_enabled = false;
    bool is_gles = false;
    PolygonFillMode front_fill_mode = PolygonFillMode::Fill;
    PolygonFillMode back_fill_mode = PolygonFillMode::Fill;
    CompareFunc depth_func = CompareFunc::LessOrEqual;
};

}  // namespace kelvane_graphics_gl
