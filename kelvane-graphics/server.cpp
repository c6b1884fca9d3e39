#include "kelvane-graphics/server.hpp"

namespace kelvane_graphics {

RenderingScope::~RenderingScope() {
    if (std::shared_ptr<GraphicsServer> server = server_.lock()) server->pop_debug_group();
}

RenderingScope GraphicsServer::begin_scope(std::string_view name) {
    push_debug_group(name);
    return RenderingScope(weak());
}

GpuResult<GpuTexture> GraphicsServer::create_2d_render_target(std::string_view name, PixelKind pixel_kind,
                                                              std::size_t width, std::size_t height) {
    return create_texture(GpuTextureDescriptor{
        .name = name,
        .kind = texture_kind::Rectangle{width, height},
        .pixel_kind = pixel_kind,
        .mip_count = 1,
        .data = std::nullopt,
        .base_level = 0,
        .max_level = 1000,
    });
}

GpuResult<GpuTexture> GraphicsServer::create_cube_render_target(std::string_view name, PixelKind pixel_kind,
                                                                std::size_t size) {
    return create_texture(GpuTextureDescriptor{
        .name = name,
        .kind = texture_kind::Cube{size},
        .pixel_kind = pixel_kind,
        .mip_count = 1,
        .data = std::nullopt,
        .base_level = 0,
        .max_level = 1000,
    });
}

}  // namespace kelvane_graphics
