#pragma once
// The engine's in-memory image: the texels of every mip level, largest
// first, and what the GPU needs to create and sample it. A `Texture` is the
// data of a texture resource; loaders build it, the renderer's texture cache
// uploads it and watches two counters:
//
// - `modifications_counter` grows by exactly 1 each time the texels are
//   written in place (a finished `modify_bytes`), and the cache re-uploads;
// - `sampler_properties_modifications` grows by exactly 1 for each call of a
//   sampler setter (filters, wrap modes, anisotropy, LOD bias and limits),
//   whether or not the value changes, and the cache re-applies the sampler.
//
// `bytes` holds `mip_count` levels back to back, each level's dimensions
// those of the one before shifted right by one bit (kind.hpp); a cube level
// holds its six faces in the order +X, −X, +Y, −Y, +Z, −Z. A texture may
// hold no bytes at all (a render target the GPU fills).
//
// Copies copy the texels and every setting and share `cache_index`, the slot
// the renderer's cache gave the texture.
//
// Reflection sets fields directly: it moves no counter.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sparse/sparse_buffer.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-texture/error.hpp"
#include "kelvane-texture/kind.hpp"
#include "kelvane-texture/options.hpp"

namespace kelvane_texture {

using kelvane_core::sparse::AtomicIndex;
using kelvane_resource::Uuid;

// The texels of all mip levels.
struct TextureBytes {
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const TextureBytes&, const TextureBytes&) = default;
};

// "Texture has 16 bytes"
std::string debug_text(const TextureBytes& bytes);

KELVANE_REFLECT(TextureBytes, "kelvane_texture::TextureBytes", "kelvane-texture",
                type_doc(" Data storage of a texture."), KELVANE_FIELD_AS(bytes, "0"))

class Texture;

// Write access to a texture's texels; when it ends the texture's
// modifications_counter grows by 1.
class TextureDataGuard {
public:
    explicit TextureDataGuard(Texture& texture) : texture_(&texture) {}
    TextureDataGuard(TextureDataGuard&& other) noexcept : texture_(std::exchange(other.texture_, nullptr)) {}
    TextureDataGuard& operator=(TextureDataGuard&&) = delete;
    ~TextureDataGuard();

    std::vector<std::uint8_t>& bytes() const;
    // The texels as T when the texture's kind is plain with texels of
    // exactly sizeof(T) bytes, else none.
    template <class T>
    std::optional<std::span<T>> data_of_type() const;

private:
    Texture* texture_;
};

class Texture final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_texture::Texture";
    // 02c23a44-55fa-411a-bc39-eb7a5eadf15c
    static Uuid data_type_uuid();

    // An empty 0 × 0 rectangle of RGBA8 with one level, every setting at its
    // default, a new unassigned cache slot.
    Texture() = default;
    Texture(const Texture&) = default;
    Texture(Texture&&) = default;
    Texture& operator=(const Texture&) = default;
    Texture& operator=(Texture&&) = default;

    // One level of exactly the bytes `kind` needs in `pixel_kind`; none for
    // any other length.
    static std::optional<Texture> from_bytes(TextureKind kind, TexturePixelKind pixel_kind,
                                             std::vector<std::uint8_t> bytes);
    // `mip_count` levels (at least 1) of exactly the bytes they need; none
    // for any other length or a chain too large to count.
    static std::optional<Texture> from_levels(TextureKind kind, TexturePixelKind pixel_kind,
                                              std::uint32_t mip_count, std::vector<std::uint8_t> bytes);

    // A render target of this shape: no texels (the GPU fills it), RGBA8,
    // Linear filters, anisotropy 1.
    static Texture render_target(TextureKind kind);

    // Decodes a whole texture file held in memory: a DDS container (its
    // levels taken over as stored) or a picture (decoded, its green channel
    // flipped, its mip chain made and compressed as the options say).
    // A picture is refused from its header, before any texel buffer exists,
    // when a side passes 16384 texels or when its import would hold more than
    // `size_limit` bytes at once (the decoded picture, the output and the
    // level being made); an allocation that fails all the same is refused as
    // "The picture needs more memory than there is.", never thrown.
    static std::expected<Texture, TextureError> load_from_memory(std::span<const std::uint8_t> data,
                                                                 TextureImportOptions options,
                                                                 std::uint64_t size_limit = 512ull * 1024 *
                                                                                            1024);

    // Writes level 0 of a rectangle as a picture, the format chosen by the
    // path's extension; atomically, so a failure leaves an old file whole.
    // UnsupportedFormat for other shapes and for BGR(A), block and 16-bit
    // float kinds, R32F and R16F.
    std::expected<void, TextureError> save_to(const std::filesystem::path& path) const;

    const TextureKind& kind() const { return kind_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_.bytes; }
    TexturePixelKind pixel_kind() const { return pixel_kind_; }
    TextureMinificationFilter minification_filter() const { return minification_filter_; }
    TextureMagnificationFilter magnification_filter() const { return magnification_filter_; }
    TextureWrapMode s_wrap_mode() const { return s_wrap_mode_; }
    TextureWrapMode t_wrap_mode() const { return t_wrap_mode_; }
    TextureWrapMode r_wrap_mode() const { return r_wrap_mode_; }
    std::size_t base_level() const { return base_level_; }
    std::size_t max_level() const { return max_level_; }
    float min_lod() const { return min_lod_; }
    float max_lod() const { return max_lod_; }
    float lod_bias() const { return lod_bias_; }
    std::uint32_t mip_count() const { return mip_count_; }
    float anisotropy() const { return anisotropy_; }
    std::uint64_t modifications_counter() const { return modifications_counter_; }
    std::uint64_t sampler_properties_modifications() const { return sampler_properties_modifications_; }
    bool is_render_target() const { return is_render_target_; }
    const std::shared_ptr<AtomicIndex>& cache_index() const { return cache_index_; }

    // Sampler settings: each call adds 1 to sampler_properties_modifications.
    void set_minification_filter(TextureMinificationFilter filter);
    void set_magnification_filter(TextureMagnificationFilter filter);
    void set_s_wrap_mode(TextureWrapMode mode);
    void set_t_wrap_mode(TextureWrapMode mode);
    void set_r_wrap_mode(TextureWrapMode mode);
    void set_anisotropy(float anisotropy);
    void set_lod_bias(float bias);
    void set_min_lod(float lod);
    void set_max_lod(float lod);

    // Level limits and the render-target mark move no counter.
    void set_base_level(std::size_t level) { base_level_ = level; }
    void set_max_level(std::size_t level) { max_level_ = level; }
    void set_is_render_target(bool is_render_target) { is_render_target_ = is_render_target; }

    // Write access to the texels; modifications_counter grows by 1 when the
    // guard ends.
    TextureDataGuard modify_bytes() { return TextureDataGuard(*this); }

    // The texels as T (float or uint8_t) when the kind is plain with texels
    // of exactly sizeof(T) bytes, else none.
    template <class T>
    std::optional<std::span<const T>> data_of_type() const {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::uint8_t>,
                      "texels are seen as floats or bytes");
        if (texel_size(pixel_kind_) != sizeof(T)) return std::nullopt;
        return std::span<const T>(reinterpret_cast<const T*>(bytes_.bytes.data()),
                                  bytes_.bytes.size() / sizeof(T));
    }

    // The saved record, inside the region of that name. Reading stops at the
    // first error; entries read before it keep their new values.
    kelvane_core::visitor::VisitResult visit(std::string_view region_name,
                                             kelvane_core::visitor::Visitor& visitor) override;

    bool can_be_saved() const override { return true; }
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

private:
    friend class TextureDataGuard;

    // The sampler settings and level limits of the options, counters untouched.
    void take_sampler_options(const TextureImportOptions& options);

    TextureKind kind_;
    TextureBytes bytes_;
    TexturePixelKind pixel_kind_ = TexturePixelKind::RGBA8;
    TextureMinificationFilter minification_filter_ = TextureMinificationFilter::LinearMipMapLinear;
    TextureMagnificationFilter magnification_filter_ = TextureMagnificationFilter::Linear;
    TextureWrapMode s_wrap_mode_ = TextureWrapMode::Repeat;
    TextureWrapMode t_wrap_mode_ = TextureWrapMode::Repeat;
    TextureWrapMode r_wrap_mode_ = TextureWrapMode::Repeat;
    std::size_t base_level_ = 0;
    std::size_t max_level_ = 1000;
    float min_lod_ = -1000.0f;
    float max_lod_ = 1000.0f;
    float lod_bias_ = 0.0f;
    std::uint32_t mip_count_ = 1;
    float anisotropy_ = 16.0f;
    std::uint64_t modifications_counter_ = 0;
    std::uint64_t sampler_properties_modifications_ = 1;
    bool is_render_target_ = false;
    std::shared_ptr<AtomicIndex> cache_index_ = std::make_shared<AtomicIndex>();

    // Reflection sees the fields directly: a set by name moves no counter.
    friend KELVANE_REFLECT(
        Texture, "kelvane_texture::Texture", "kelvane-texture", type_doc(" Actual texture data."),
        KELVANE_FIELD_AS(kind_, "kind"), KELVANE_FIELD_AS(bytes_, "bytes"),
        KELVANE_FIELD_AS(pixel_kind_, "pixel_kind"),
        KELVANE_FIELD_AS(minification_filter_, "minification_filter"),
        KELVANE_FIELD_AS(magnification_filter_, "magnification_filter"),
        KELVANE_FIELD_AS(s_wrap_mode_, "s_wrap_mode"), KELVANE_FIELD_AS(t_wrap_mode_, "t_wrap_mode"),
        KELVANE_FIELD_AS(r_wrap_mode_, "r_wrap_mode"), KELVANE_FIELD_AS(base_level_, "base_level"),
        KELVANE_FIELD_AS(max_level_, "max_level"), KELVANE_FIELD_AS(min_lod_, "min_lod"),
        KELVANE_FIELD_AS(max_lod_, "max_lod"), KELVANE_FIELD_AS(lod_bias_, "lod_bias"),
        KELVANE_FIELD_AS(mip_count_, "mip_count"), KELVANE_FIELD_AS(anisotropy_, "anisotropy"),
        KELVANE_FIELD_AS(modifications_counter_, "modifications_counter"),
        KELVANE_FIELD_AS(sampler_properties_modifications_, "sampler_properties_modifications"),
        KELVANE_FIELD_AS(is_render_target_, "is_render_target"))
};

// "Texture { kind: Rectangle { width: 0, height: 0 }, bytes: Texture has 0
// bytes, ..., cache_index: AtomicIndex { index: 18446744073709551615 } }"
std::string debug_text(const Texture& texture);

// Registers the default texture as the constructor of the texture type UUID,
// so that reading a saved embedded texture starts from it.
void register_texture_constructor(kelvane_resource::ResourceConstructorContainer& constructors);

template <class T>
std::optional<std::span<T>> TextureDataGuard::data_of_type() const {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, std::uint8_t>,
                  "texels are seen as floats or bytes");
    if (texel_size(texture_->pixel_kind_) != sizeof(T)) return std::nullopt;
    auto& bytes = texture_->bytes_.bytes;
    return std::span<T>(reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T));
}

}  // namespace kelvane_texture
