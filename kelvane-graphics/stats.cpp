#include "kelvane-graphics/stats.hpp"

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"

namespace kelvane_graphics {

std::string debug_text(const ServerCapabilities& capabilities) {
    return fmt::format(
        "ServerCapabilities {{ max_uniform_block_size: {}, uniform_buffer_offset_alignment: {}, "
        "max_lod_bias: {} }}",
        capabilities.max_uniform_block_size, capabilities.uniform_buffer_offset_alignment,
        common::debug_f32(capabilities.max_lod_bias));
}

namespace {
constexpr std::string_view statistics_overflow = "render statistics passed the largest 64-bit count";
}

RenderPassStatistics& RenderPassStatistics::operator+=(const RenderPassStatistics& other) {
    draw_calls = common::checked_add(draw_calls, other.draw_calls, statistics_overflow);
    triangles_rendered =
        common::checked_add(triangles_rendered, other.triangles_rendered, statistics_overflow);
    return *this;
}

RenderPassStatistics& RenderPassStatistics::operator+=(const DrawCallStatistics& draw) {
    draw_calls = common::checked_add<std::size_t>(draw_calls, 1, statistics_overflow);
    triangles_rendered = common::checked_add(triangles_rendered, draw.triangles, statistics_overflow);
    return *this;
}

}  // namespace kelvane_graphics
