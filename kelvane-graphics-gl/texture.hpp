#pragma once
// GL textures and samplers. A texture keeps its GL name for life; set_data
// may change its shape, pixel kind and levels. The server's texture_bytes is
// always the sum of the byte sizes of the textures that exist.

#include <cstdint>
#include <memory>

#include "kelvane-graphics/texture.hpp"

namespace kelvane_graphics_gl {

class GlGraphicsServer;
using namespace kelvane_graphics;

class GlTexture final : public GpuTextureTrait {
public:
    GlTexture(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id);
    ~GlTexture() override;

    std::expected<std::size_t, FrameworkError> set_data(
        const GpuTextureKind& kind, PixelKind pixel_kind, std::size_t mip_count,
        std::optional<std::span<const std::uint8_t>> data) override;
    GpuTextureKind kind() const override { return kind_; }
    PixelKind pixel_kind() const override { return pixel_kind_; }

    std::uint32_t id() const { return id_; }
    std::uint32_t target() const;
    std::size_t byte_size() const { return byte_size_; }

private:
    std::weak_ptr<GlGraphicsServer> server_;
    GpuTextureKind kind_ = texture_kind::Rectangle{0, 0};
    PixelKind pixel_kind_ = PixelKind::RGBA8;
    std::uint32_t id_;
    std::size_t byte_size_ = 0;
};

// A texture bound to a free texture unit for as long as it lives.
class TempBinding {
public:
    TempBinding(GlGraphicsServer& server, const GlTexture& texture);
    ~TempBinding();
    TempBinding(const TempBinding&) = delete;
    TempBinding& operator=(const TempBinding&) = delete;

private:
    GlGraphicsServer& server_;
    std::uint32_t unit_;
    std::uint32_t target_;
};

class GlSampler final : public GpuSamplerTrait {
public:
    GlSampler(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id)
        : server_(std::move(server)), id_(id) {}
    ~GlSampler() override;
    std::string debug() const override;
    std::uint32_t id() const { return id_; }

private:
    std::weak_ptr<GlGraphicsServer> server_;
    std::uint32_t id_;
};

}  // namespace kelvane_graphics_gl
