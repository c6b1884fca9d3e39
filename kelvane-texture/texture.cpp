#include "kelvane-texture/texture.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/visitor/pod.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_texture {

namespace kv = kelvane_core::visitor;
using kv::Visitor;
using kv::VisitResult;

std::string debug_text(const TextureBytes& bytes) {
    return fmt::format("Texture has {} bytes", bytes.bytes.size());
}

TextureDataGuard::~TextureDataGuard() {
    if (texture_ != nullptr) ++texture_->modifications_counter_;
}

std::vector<std::uint8_t>& TextureDataGuard::bytes() const {
    return texture_->bytes_.bytes;
}

Uuid Texture::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("02c23a44-55fa-411a-bc39-eb7a5eadf15c");
    return uuid;
}

std::optional<Texture> Texture::from_bytes(TextureKind kind, TexturePixelKind pixel_kind,
                                           std::vector<std::uint8_t> bytes) {
    const auto size = bytes_in_mip_level(kind, pixel_kind);
    if (!size || bytes.size() != *size) return std::nullopt;
    Texture texture;
    texture.kind_ = kind;
    texture.pixel_kind_ = pixel_kind;
    texture.bytes_.bytes = std::move(bytes);
    return texture;
}

std::optional<Texture> Texture::from_levels(TextureKind kind, TexturePixelKind pixel_kind,
                                            std::uint32_t mip_count, std::vector<std::uint8_t> bytes) {
    if (mip_count == 0) return std::nullopt;
    const auto size = mip_chain_bytes(kind, pixel_kind, mip_count);
    if (!size || bytes.size() != *size) return std::nullopt;
    Texture texture;
    texture.kind_ = kind;
    texture.pixel_kind_ = pixel_kind;
    texture.mip_count_ = mip_count;
    texture.bytes_.bytes = std::move(bytes);
    return texture;
}

Texture Texture::render_target(TextureKind kind) {
    Texture texture;
    texture.kind_ = kind;
    texture.minification_filter_ = TextureMinificationFilter::Linear;
    texture.magnification_filter_ = TextureMagnificationFilter::Linear;
    texture.anisotropy_ = 1.0f;
    texture.is_render_target_ = true;
    return texture;
}

void Texture::set_minification_filter(TextureMinificationFilter filter) {
    minification_filter_ = filter;
    ++sampler_properties_modifications_;
}
void Texture::set_magnification_filter(TextureMagnificationFilter filter) {
    magnification_filter_ = filter;
    ++sampler_properties_modifications_;
}
void Texture::set_s_wrap_mode(TextureWrapMode mode) {
    s_wrap_mode_ = mode;
    ++sampler_properties_modifications_;
}
void Texture::set_t_wrap_mode(TextureWrapMode mode) {
    t_wrap_mode_ = mode;
    ++sampler_properties_modifications_;
}
void Texture::set_r_wrap_mode(TextureWrapMode mode) {
    r_wrap_mode_ = mode;
    ++sampler_properties_modifications_;
}
void Texture::set_anisotropy(float anisotropy) {
    anisotropy_ = anisotropy;
    ++sampler_properties_modifications_;
}
void Texture::set_lod_bias(float bias) {
    lod_bias_ = bias;
    ++sampler_properties_modifications_;
}
void Texture::set_min_lod(float lod) {
    min_lod_ = lod;
    ++sampler_properties_modifications_;
}
void Texture::set_max_lod(float lod) {
    max_lod_ = lod;
    ++sampler_properties_modifications_;
}

namespace {

// An enumeration saved as the field "Id" of its own region. Reading refuses
// an id outside the enumeration before anything is stored.
template <class E>
VisitResult visit_enum_id(E& value, std::uint32_t count, std::string_view type_name,
                          std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(value);
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= count)
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", type_name, id)));
        value = static_cast<E>(id);
    }
    return {};
}

// "Kind": the signed variant id, then the variant's dimensions.
VisitResult visit_kind(TextureKind& kind, Visitor& visitor) {
    auto region = visitor.enter_region("Kind");
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::int32_t>(kind.index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        switch (id) {
            case 0:
                kind = texture_kind::Line{};
                break;
            case 1:
                kind = texture_kind::Rectangle{};
                break;
            case 2:
                kind = texture_kind::Cube{};
                break;
            case 3:
                kind = texture_kind::Volume{};
                break;
            default:
                return kv::fail(kv::VisitError::user(fmt::format("Invalid texture kind {}!", id)));
        }
    }
    if (auto* line = std::get_if<texture_kind::Line>(&kind))
        return kv::visit(line->length, "Length", visitor);
    if (auto* rect = std::get_if<texture_kind::Rectangle>(&kind)) {
        if (auto r = kv::visit(rect->width, "Width", visitor); !r) return r;
        return kv::visit(rect->height, "Height", visitor);
    }
    if (auto* cube = std::get_if<texture_kind::Cube>(&kind)) return kv::visit(cube->size, "Width", visitor);
    auto& volume = std::get<texture_kind::Volume>(kind);
    if (auto r = kv::visit(volume.width, "Width", visitor); !r) return r;
    if (auto r = kv::visit(volume.height, "Height", visitor); !r) return r;
    return kv::visit(volume.depth, "Depth", visitor);
}

}  // namespace

VisitResult Texture::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    const bool reading = visitor.is_reading();

    auto kind_id = static_cast<std::uint32_t>(pixel_kind_);
    if (auto r = kv::visit(kind_id, "KindId", visitor); !r) return r;
    if (reading) {
        if (kind_id >= pixel_kind_count)
            return kv::fail(kv::VisitError::user(fmt::format("Invalid texture kind {}!", kind_id)));
        pixel_kind_ = static_cast<TexturePixelKind>(kind_id);
    }
    if (auto r = visit_enum_id(minification_filter_, minification_filter_count, "TextureMinificationFilter",
                               "MinificationFilter", visitor);
        !r)
        return r;
    if (auto r = visit_enum_id(magnification_filter_, magnification_filter_count,
                               "TextureMagnificationFilter", "MagnificationFilter", visitor);
        !r)
        return r;
    if (auto r = kv::visit(anisotropy_, "Anisotropy", visitor); !r) return r;
    for (auto [mode, name] : {std::pair{&s_wrap_mode_, "SWrapMode"}, std::pair{&t_wrap_mode_, "TWrapMode"},
                              std::pair{&r_wrap_mode_, "RWrapMode"}}) {
        if (auto r = visit_enum_id(*mode, wrap_mode_count, "TextureWrapMode", name, visitor); !r) return r;
    }
    if (auto r = kv::visit(mip_count_, "MipCount", visitor); !r) return r;
    if (auto r = visit_kind(kind_, visitor); !r) return r;

    if (!reading) {
        if (auto r = kv::PodVecView<std::uint8_t>(bytes_.bytes).visit("Data", visitor); !r) return r;
    } else {
        // A record may claim any size; texels that are there must cover
        // every level it claims, or whoever indexes them reads past the end.
        // No texels at all is a texture the GPU fills.
        std::vector<std::uint8_t> data;
        if (auto r = kv::PodVecView<std::uint8_t>(data).visit("Data", visitor); !r) return r;
        const auto needed = mip_chain_bytes(kind_, pixel_kind_, mip_count_);
        if (!data.empty() && (!needed || data.size() < *needed)) {
            const std::string need = needed ? std::to_string(*needed) : std::string("more than 2^64 bytes");
            return kv::fail(kv::VisitError::user(
                fmt::format("Texture data holds {} bytes where {} in {}, mip count {}, needs {}.",
                            data.size(), debug_text(kind_), name_of(pixel_kind_), mip_count_, need)));
        }
        bytes_.bytes = std::move(data);
    }

    if (auto r = kv::visit(base_level_, "BaseLevel", visitor); !r) return r;
    if (auto r = kv::visit(max_level_, "MaxLevel", visitor); !r) return r;
    if (auto r = kv::visit(min_lod_, "MinLod", visitor); !r) return r;
    if (auto r = kv::visit(max_lod_, "MaxLod", visitor); !r) return r;
    return kv::visit(lod_bias_, "LodBias", visitor);
}

std::string debug_text(const Texture& t) {
    return fmt::format(
        "Texture {{ kind: {}, bytes: {}, pixel_kind: {}, minification_filter: {}, magnification_filter: {}, "
        "s_wrap_mode: {}, t_wrap_mode: {}, r_wrap_mode: {}, base_level: {}, max_level: {}, min_lod: {}, "
        "max_lod: {}, lod_bias: {}, mip_count: {}, anisotropy: {}, modifications_counter: {}, "
        "sampler_properties_modifications: {}, is_render_target: {}, cache_index: {} }}",
        debug_text(t.kind()), fmt::format("Texture has {} bytes", t.bytes().size()), name_of(t.pixel_kind()),
        name_of(t.minification_filter()), name_of(t.magnification_filter()), name_of(t.s_wrap_mode()),
        name_of(t.t_wrap_mode()), name_of(t.r_wrap_mode()), t.base_level(), t.max_level(),
        common::debug_f32(t.min_lod()), common::debug_f32(t.max_lod()), common::debug_f32(t.lod_bias()),
        t.mip_count(), common::debug_f32(t.anisotropy()), t.modifications_counter(),
        t.sampler_properties_modifications(), t.is_render_target(), t.cache_index()->debug());
}

std::string Texture::debug() const {
    return debug_text(*this);
}

std::unique_ptr<kelvane_resource::ResourceData> Texture::try_clone_box() const {
    return std::make_unique<Texture>(*this);
}

void register_texture_constructor(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<Texture>();
}

}  // namespace kelvane_texture
