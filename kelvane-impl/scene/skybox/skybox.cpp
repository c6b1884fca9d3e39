#include "kelvane-impl/scene/skybox/skybox.hpp"

#include <filesystem>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/skybox/builtin_faces.hpp"

namespace kelvane_impl::scene::skybox {

namespace kv = kelvane_core::visitor;
namespace tk = kelvane_texture::texture_kind;
using namespace sky_box_error;

std::string SkyBoxError::display() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, UnsupportedTextureKind>) {
                return "Unsupported texture kind: " + kelvane_texture::debug_text(e.kind);
            } else if constexpr (std::is_same_v<E, UnableToBuildCubeMap>) {
                return "Cube map was failed to build.";
            } else if constexpr (std::is_same_v<E, NonSquareTexture>) {
                return fmt::format("Input texture is not square. Index: {}, width: {}, height: {}", e.index,
                                   e.width, e.height);
            } else if constexpr (std::is_same_v<E, DifferentTexture>) {
                return fmt::format(
                    "Some input texture differs in size or pixel kind. Index: {}. Expected width: {}, "
                    "height: "
                    "{}, kind: {}. Actual width: {}, height: {}, kind: {}.",
                    e.index, e.expected_width, e.expected_height,
                    kelvane_texture::name_of(e.expected_pixel_kind), e.actual_width, e.actual_height,
                    kelvane_texture::name_of(e.actual_pixel_kind));
            } else {
                return fmt::format("Input texture is not loaded. Index: {}", e.index);
            }
        },
        static_cast<const variant&>(*this));
}

std::string SkyBoxError::debug() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, UnsupportedTextureKind>) {
                return "UnsupportedTextureKind(" + kelvane_texture::debug_text(e.kind) + ")";
            } else if constexpr (std::is_same_v<E, UnableToBuildCubeMap>) {
                return "UnableToBuildCubeMap";
            } else if constexpr (std::is_same_v<E, NonSquareTexture>) {
                return fmt::format("NonSquareTexture {{ index: {}, width: {}, height: {} }}", e.index,
                                   e.width, e.height);
            } else if constexpr (std::is_same_v<E, DifferentTexture>) {
                return fmt::format(
                    "DifferentTexture {{ expected_width: {}, expected_height: {}, expected_pixel_kind: {}, "
                    "index: {}, actual_width: {}, actual_height: {}, actual_pixel_kind: {} }}",
                    e.expected_width, e.expected_height, kelvane_texture::name_of(e.expected_pixel_kind),
                    e.index, e.actual_width, e.actual_height, kelvane_texture::name_of(e.actual_pixel_kind));
            } else {
                return fmt::format("TextureIsNotReady {{ index: {} }}", e.index);
            }
        },
        static_cast<const variant&>(*this));
}

namespace {

// What the assembly needs to know of one face, read under its lock.
struct FaceLook {
    TextureKind kind;
    TexturePixelKind pixel_kind = TexturePixelKind::R8;
    std::size_t byte_count = 0;
};

// The face's texture as it is now; none while it is not loaded or holds
// something else than a texture.
std::optional<FaceLook> look_at(const TextureResource& face) {
    auto header = face.untyped.lock();
    const auto* texture = dynamic_cast<const Texture*>(header->state.data());
    if (!header->state.is_ok() || texture == nullptr) return std::nullopt;
    return FaceLook{texture->kind(), texture->pixel_kind(), texture->bytes().size()};
}

// Appends the face's first `count` bytes.
void append_level(const TextureResource& face, std::size_t count, std::vector<std::uint8_t>& out) {
    auto header = face.untyped.lock();
    const auto* texture = dynamic_cast<const Texture*>(header->state.data());
    if (texture == nullptr || texture->bytes().size() < count)
        common::panic("A sky box face changed while its cube was being assembled.");
    const auto& bytes = texture->bytes();
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

std::expected<void, SkyBoxError> SkyBox::create_cubemap() {
    const auto list = faces();

    // The faces must be loaded, square and alike (rectangles only are
    // compared; another shape is refused below when it decides the format).
    struct Recorded {
        std::uint32_t width = 0;
        TexturePixelKind pixel_kind = TexturePixelKind::R8;
    };
    std::optional<Recorded> recorded;
    std::array<std::optional<FaceLook>, 6> looks;
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (!*list[index]) continue;
        looks[index] = look_at(**list[index]);
        if (!looks[index]) return std::unexpected(TextureIsNotReady{index});
        const auto* rectangle = std::get_if<tk::Rectangle>(&looks[index]->kind);
        if (rectangle == nullptr) continue;
        if (rectangle->width != rectangle->height)
            return std::unexpected(NonSquareTexture{index, rectangle->width, rectangle->height});
        if (!recorded) {
            recorded = Recorded{rectangle->width, looks[index]->pixel_kind};
        } else if (rectangle->width != recorded->width || looks[index]->pixel_kind != recorded->pixel_kind) {
            return std::unexpected(DifferentTexture{recorded->width, recorded->width, recorded->pixel_kind,
                                                    index, rectangle->width, rectangle->width,
                                                    looks[index]->pixel_kind});
        }
    }

    // The format: the first face's, or one black byte a face without faces.
    std::uint32_t size = 1;
    TexturePixelKind pixel_kind = TexturePixelKind::R8;
    std::size_t bytes_per_face = 1;
    for (const auto& look : looks) {
        if (!look) continue;
        const auto* rectangle = std::get_if<tk::Rectangle>(&look->kind);
        if (rectangle == nullptr) return std::unexpected(UnsupportedTextureKind{look->kind});
        const auto level = kelvane_texture::bytes_in_mip_level(look->kind, look->pixel_kind);
        if (!level) return std::unexpected(UnableToBuildCubeMap{});
        size = rectangle->width;
        pixel_kind = look->pixel_kind;
        bytes_per_face = *level;
        break;
    }

    // Every face must hold its first level before anything is reserved: a
    // render target has the shape of a picture but no texels.
    std::array<std::size_t, 6> face_bytes{};
    for (std::size_t index = 0; index < looks.size(); ++index) {
        if (!looks[index]) {
            face_bytes[index] = bytes_per_face;
            continue;
        }
        const auto level = kelvane_texture::bytes_in_mip_level(looks[index]->kind, looks[index]->pixel_kind);
        if (!level || *level > looks[index]->byte_count) return std::unexpected(UnableToBuildCubeMap{});
        face_bytes[index] = *level;
    }

    std::vector<std::uint8_t> bytes;
    bytes.reserve(bytes_per_face * 6);
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (*list[index]) {
            append_level(**list[index], face_bytes[index], bytes);
        } else {
            bytes.insert(bytes.end(), bytes_per_face, 0);
        }
    }

    auto cube = kelvane_texture::texture_resource::from_bytes(kelvane_core::uuid::Uuid::new_v4(),
                                                              tk::Cube{size}, pixel_kind, std::move(bytes));
    if (!cube) return std::unexpected(UnableToBuildCubeMap{});
    {
        auto data = cube->data_ref();
        data.get_mut().set_s_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
        data.get_mut().set_t_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
        // One level, sampled without anisotropic filtering: seen from the
        // middle no face lies at a slant, and where two faces meet the filter
        // would measure its footprint across the break between them and
        // fetch texels from far along the face (a dotted line in the sky).
        data.get_mut().set_minification_filter(kelvane_texture::TextureMinificationFilter::Linear);
        data.get_mut().set_anisotropy(1.0f);
    }
    cubemap_ = std::move(cube);
    return {};
}

std::optional<TextureResource> SkyBox::replace_face(std::optional<TextureResource>& face,
                                                    std::optional<TextureResource> texture) {
    std::optional<TextureResource> previous = std::exchange(face, std::move(texture));
    (void)kelvane_core::log::Log::verify(create_cubemap());
    return previous;
}

std::optional<TextureResource> SkyBox::set_front(std::optional<TextureResource> texture) {
    return replace_face(front_, std::move(texture));
}
std::optional<TextureResource> SkyBox::set_back(std::optional<TextureResource> texture) {
    return replace_face(back_, std::move(texture));
}
std::optional<TextureResource> SkyBox::set_left(std::optional<TextureResource> texture) {
    return replace_face(left_, std::move(texture));
}
std::optional<TextureResource> SkyBox::set_right(std::optional<TextureResource> texture) {
    return replace_face(right_, std::move(texture));
}
std::optional<TextureResource> SkyBox::set_top(std::optional<TextureResource> texture) {
    return replace_face(top_, std::move(texture));
}
std::optional<TextureResource> SkyBox::set_bottom(std::optional<TextureResource> texture) {
    return replace_face(bottom_, std::move(texture));
}

kv::VisitResult SkyBox::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(front_, "Front", visitor); !r) return r;
    if (auto r = kv::visit(back_, "Back", visitor); !r) return r;
    if (auto r = kv::visit(left_, "Left", visitor); !r) return r;
    if (auto r = kv::visit(right_, "Right", visitor); !r) return r;
    if (auto r = kv::visit(top_, "Top", visitor); !r) return r;
    return kv::visit(bottom_, "Bottom", visitor);
}

std::string debug_text(const SkyBox& sky_box) {
    auto face = [](const std::optional<TextureResource>& texture) {
        return texture ? "Some(" + texture->debug() + ")" : std::string("None");
    };
    return "SkyBox { front: " + face(sky_box.front()) + ", back: " + face(sky_box.back()) +
           ", left: " + face(sky_box.left()) + ", right: " + face(sky_box.right()) +
           ", top: " + face(sky_box.top()) + ", bottom: " + face(sky_box.bottom()) +
           ", cubemap: " + face(sky_box.cubemap()) + " }";
}

SkyBoxBuilder&& SkyBoxBuilder::with_front(std::optional<TextureResource> texture) && {
    sky_box_.front_ = std::move(texture);
    return std::move(*this);
}
SkyBoxBuilder&& SkyBoxBuilder::with_back(std::optional<TextureResource> texture) && {
    sky_box_.back_ = std::move(texture);
    return std::move(*this);
}
SkyBoxBuilder&& SkyBoxBuilder::with_left(std::optional<TextureResource> texture) && {
    sky_box_.left_ = std::move(texture);
    return std::move(*this);
}
SkyBoxBuilder&& SkyBoxBuilder::with_right(std::optional<TextureResource> texture) && {
    sky_box_.right_ = std::move(texture);
    return std::move(*this);
}
SkyBoxBuilder&& SkyBoxBuilder::with_top(std::optional<TextureResource> texture) && {
    sky_box_.top_ = std::move(texture);
    return std::move(*this);
}
SkyBoxBuilder&& SkyBoxBuilder::with_bottom(std::optional<TextureResource> texture) && {
    sky_box_.bottom_ = std::move(texture);
    return std::move(*this);
}

std::expected<SkyBox, SkyBoxError> SkyBoxBuilder::build() && {
    if (auto r = sky_box_.create_cubemap(); !r) return std::unexpected(std::move(r.error()));
    return std::move(sky_box_);
}

namespace {

kelvane_resource::BuiltInResource<Texture> built_in_face(std::string_view id, std::string_view source_path,
                                                         std::string_view uuid,
                                                         std::span<const std::uint8_t> png) {
    // The faces are sampled smoothly and never need a mip level to look
    // right from inside the box.
    kelvane_texture::TextureImportOptions options;
    options.minification_filter = kelvane_texture::TextureMinificationFilter::Linear;
    options.magnification_filter = kelvane_texture::TextureMagnificationFilter::Linear;
    auto texture = kelvane_texture::texture_resource::load_from_memory(
        *kelvane_core::uuid::Uuid::parse(uuid), kelvane_resource::ResourceKind::External, png, options);
    if (!texture)
        common::panic("The built-in sky box face " + std::string(id) +
                      " does not decode: " + texture.error().display());
    std::string extension = std::filesystem::path(source_path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return kelvane_resource::BuiltInResource<Texture>{std::filesystem::path(std::string(id)),
                                                      kelvane_resource::DataSource{std::move(extension), png},
                                                      std::move(*texture)};
}

}  // namespace

const kelvane_resource::BuiltInResource<Texture>& built_in_front() {
    static const auto value = built_in_face("Skybox Front Face", "skybox/front.png",
                                            "f8d4519b-2947-4c83-9aa5-800a70ae918e", builtin::front_png());
    return value;
}
const kelvane_resource::BuiltInResource<Texture>& built_in_back() {
    static const auto value = built_in_face("Skybox Back Face", "skybox/back.png",
                                            "28676705-58bd-440f-b0aa-ce42cf95be79", builtin::back_png());
    return value;
}
const kelvane_resource::BuiltInResource<Texture>& built_in_left() {
    static const auto value = built_in_face("Skybox Left Face", "skybox/left.png",
                                            "1725b779-7633-477a-a7b0-995c079c3202", builtin::left_png());
    return value;
}
const kelvane_resource::BuiltInResource<Texture>& built_in_right() {
    static const auto value = built_in_face("Skybox Right Face", "skybox/right.png",
                                            "5f74865a-3eae-4bff-8743-b9d1f7bb3c59", builtin::right_png());
    return value;
}
const kelvane_resource::BuiltInResource<Texture>& built_in_top() {
    static const auto value = built_in_face("Skybox Top Face", "skybox/top.png",
                                            "03e38da7-53d1-48c0-87f8-2baf9869d61d", builtin::top_png());
    return value;
}
const kelvane_resource::BuiltInResource<Texture>& built_in_bottom() {
    static const auto value = built_in_face("Skybox Bottom Face", "skybox/bottom.png",
                                            "01684dc1-34b2-48b3-b8c2-30a7718cb9e7", builtin::bottom_png());
    return value;
}

SkyBox SkyBoxKind::make_built_in_skybox() {
    auto sky_box = SkyBoxBuilder()
                       .with_front(built_in_front().resource)
                       .with_back(built_in_back().resource)
                       .with_left(built_in_left().resource)
                       .with_right(built_in_right().resource)
                       .with_top(built_in_top().resource)
                       .with_bottom(built_in_bottom().resource)
                       .build();
    if (!sky_box) common::panic("The built-in sky box cannot be assembled: " + sky_box.error().display());
    return std::move(*sky_box);
}

const SkyBox& built_in_skybox() {
    static const SkyBox value = SkyBoxKind::make_built_in_skybox();
    return value;
}

void register_built_in_faces(kelvane_resource::BuiltInResourcesContainer& container) {
    container.add(built_in_front());
    container.add(built_in_back());
    container.add(built_in_left());
    container.add(built_in_right());
    container.add(built_in_top());
    container.add(built_in_bottom());
}

}  // namespace kelvane_impl::scene::skybox
