#include "kelvane-impl/renderer/resources.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/shaders/texts.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

namespace {

using Bytes = std::span<const std::uint8_t>;

kg::GpuResult<GpuTexture> texture(kg::GraphicsServer& server, std::string_view name, kg::GpuTextureKind kind,
                                  kg::PixelKind pixel_kind, Bytes texels) {
    kg::GpuTextureDescriptor d;
    d.name = name;
    d.kind = kind;
    d.pixel_kind = pixel_kind;
    d.mip_count = 1;
    d.data = texels;
    d.base_level = 0;
    d.max_level = 1000;
    return server.create_texture(d);
}

kg::GpuResult<GpuSampler> sampler(kg::GraphicsServer& server, kg::MinificationFilter min,
                                  kg::MagnificationFilter mag, kg::WrapMode wrap, float anisotropy) {
    kg::GpuSamplerDescriptor d;
    d.minification_filter = min;
    d.magnification_filter = mag;
    d.s_wrap_mode = wrap;
    d.t_wrap_mode = wrap;
    d.r_wrap_mode = wrap;
    d.anisotropy = anisotropy;
    d.min_lod = -1000.0f;
    d.max_lod = 1000.0f;
    d.lod_bias = 0.0f;
    return server.create_sampler(d);
}

// Makes one member, or keeps the first error: every step after a failure
// does nothing, and the caller returns that error.
template <class T, class Make>
void make(std::optional<kg::FrameworkError>& failed, T& member, Make&& made) {
    if (failed) return;
    auto result = made();
    if (!result) {
        failed = std::move(result.error());
        return;
    }
    member = std::move(*result);
}

// The six samplers, in the order they are made.
struct SamplerRow {
    GpuSampler RendererResources::*member;
    kg::MinificationFilter min;
    kg::MagnificationFilter mag;
    kg::WrapMode wrap;  // on all three axes
    float anisotropy;
};

using Min = kg::MinificationFilter;
using Mag = kg::MagnificationFilter;
using Wrap = kg::WrapMode;
constexpr SamplerRow sampler_rows[] = {
    {&RendererResources::linear_clamp_sampler, Min::Linear, Mag::Linear, Wrap::ClampToEdge, 1.0f},
    {&RendererResources::linear_mip_clamp_sampler, Min::LinearMipMapLinear, Mag::Linear, Wrap::ClampToEdge,
     1.0f},
    {&RendererResources::anisotropic_mip_clamp_sampler, Min::LinearMipMapLinear, Mag::Linear,
     Wrap::ClampToEdge, 4.0f},
    {&RendererResources::linear_wrap_sampler, Min::Linear, Mag::Linear, Wrap::Repeat, 1.0f},
    {&RendererResources::nearest_clamp_sampler, Min::Nearest, Mag::Nearest, Wrap::ClampToEdge, 1.0f},
    {&RendererResources::nearest_wrap_sampler, Min::Nearest, Mag::Nearest, Wrap::Repeat, 1.0f},
};

}  // namespace

kg::GpuResult<RendererResources> RendererResources::create(kg::GraphicsServer& server) {
    using kg::PixelKind;
    namespace tk = kg::texture_kind;

    static constexpr std::array<std::uint8_t, 4> white{255, 255, 255, 255};
    static constexpr std::array<std::uint8_t, 4> black{0, 0, 0, 255};
    static constexpr std::array<std::uint8_t, 4> flat_normal{128, 128, 255, 255};
    static constexpr std::array<std::uint8_t, 4> zero{0, 0, 0, 0};
    static constexpr std::array<std::uint8_t, 24> black_faces{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                              0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::string_view table = shaders::texts::brdf_lut_bin();
    const Bytes table_bytes(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());

    RendererResources r;
    std::optional<kg::FrameworkError> failed;
    make(failed, r.white_dummy, [&] {
        return texture(server, "WhiteDummy", tk::Rectangle{1, 1}, PixelKind::RGBA8, white);
    });
    make(failed, r.black_dummy, [&] {
        return texture(server, "BlackDummy", tk::Rectangle{1, 1}, PixelKind::RGBA8, black);
    });
    make(failed, r.environment_dummy,
         [&] { return texture(server, "EnvironmentDummy", tk::Cube{1}, PixelKind::RGBA8, black_faces); });
    make(failed, r.brdf_lut, [&] {
        return texture(server, "BrdfLut", tk::Rectangle{256, 256}, PixelKind::RG16F, table_bytes);
    });
    make(failed, r.normal_dummy, [&] {
        return texture(server, "NormalDummy", tk::Rectangle{1, 1}, PixelKind::RGBA8, flat_normal);
    });
    make(failed, r.metallic_dummy, [&] {
        return texture(server, "MetallicDummy", tk::Rectangle{1, 1}, PixelKind::RGBA8, zero);
    });
    make(failed, r.volume_dummy, [&] {
        return texture(server, "VolumeDummy", tk::Volume{1, 1, 1}, PixelKind::RGBA8, zero);
    });
    make(failed, r.bone_matrices_stub_uniform_buffer, [&]() -> kg::GpuResult<GpuBuffer> {
        auto buffer = server.create_buffer(
            kg::GpuBufferDescriptor{"BoneMatricesStubBuffer", bone_matrices_stub_size,
                                    kg::BufferKind::Uniform, kg::BufferUsage::StaticDraw});
        if (!buffer) return buffer;
        const std::vector<std::uint8_t> zeros(bone_matrices_stub_size, 0);
        if (auto written = (*buffer)->write_data(zeros); !written) return std::unexpected(written.error());
        return buffer;
    });
    for (const SamplerRow& row : sampler_rows) {
        make(failed, r.*row.member,
             [&] { return sampler(server, row.min, row.mag, row.wrap, row.anisotropy); });
    }
    using scene::mesh::surface::SurfaceData;
    make(failed, r.quad,
         [&] { return cache::from_surface_data("UnitQuad", SurfaceData::make_unit_xy_quad(), server); });
    make(failed, r.cube, [&] {
        return cache::from_surface_data("UnitCube", SurfaceData::make_cube(glm::mat4(1.0f)), server);
    });
    make(failed, r.shaders, [&] { return shaders::ShadersContainer::create(server); });
    if (failed) return std::unexpected(std::move(*failed));
    return r;
}

const GpuTexture& RendererResources::fallback_texture(SamplerFallback fallback) const {
    switch (fallback) {
        case SamplerFallback::Normal:
            return normal_dummy;
        case SamplerFallback::Black:
            return black_dummy;
        case SamplerFallback::Volume:
            return volume_dummy;
        case SamplerFallback::White:
            break;
    }
    return white_dummy;
}

cache::GpuResourceBinding RendererResources::fallback_binding(SamplerFallback fallback) const {
    return cache::GpuResourceBinding::texture(fallback_texture(fallback), linear_wrap_sampler);
}

}  // namespace kelvane_impl::renderer
