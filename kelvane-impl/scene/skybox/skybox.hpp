#pragma once
// The sky box: six square face textures around the scene and the cube
// texture assembled from them, which the renderer draws behind everything
// and lights the scene's environment with. Every new scene starts with a copy
// of the built-in sky box (`built_in_skybox`), whose faces are pictures
// carried in the program (tools/textures/make_skybox writes them).
//
// Faces in cube order, the order of `faces`, of every face index in the
// errors and of the cube's bytes:
//   0 left → +X, 1 right → −X, 2 top → +Y, 3 bottom → −Y, 4 front → +Z, 5 back → −Z
//
// What callers may rely on:
// - `create_cubemap` checks the faces, lays their first mip level out in
//   cube order (a missing face is black) and replaces `cubemap` with a new
//   embedded cube texture, s and t clamped to the edge. It changes nothing
//   when it fails, so the earlier cube stays.
// - A face setter (and a reflection write of a face) keeps the new face even
//   when the assembly then fails; the failure goes to the engine log as
//   "Operation failed! Reason: <display text>".
// - Copies share the seven texture resources; nothing is rebuilt.
//
// Saved form in the caller's region: "Front", "Back", "Left", "Right",
// "Top", "Bottom", each an optional texture reference; all six are required
// on reading. The cube is never saved: the scene rebuilds it when it
// resolves.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-resource/builtin.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::skybox {

using kelvane_texture::Texture;
using kelvane_texture::TextureKind;
using kelvane_texture::TexturePixelKind;
using kelvane_texture::texture_resource::TextureResource;

// Why a cube could not be assembled.
namespace sky_box_error {
struct UnsupportedTextureKind {
    TextureKind kind;
    friend bool operator==(const UnsupportedTextureKind&, const UnsupportedTextureKind&) = default;
};
struct UnableToBuildCubeMap {
    friend bool operator==(const UnableToBuildCubeMap&, const UnableToBuildCubeMap&) = default;
};
struct NonSquareTexture {
    std::size_t index = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const NonSquareTexture&, const NonSquareTexture&) = default;
};
struct DifferentTexture {
    std::uint32_t expected_width = 0;
    std::uint32_t expected_height = 0;
    TexturePixelKind expected_pixel_kind = TexturePixelKind::R8;
    std::size_t index = 0;
    std::uint32_t actual_width = 0;
    std::uint32_t actual_height = 0;
    TexturePixelKind actual_pixel_kind = TexturePixelKind::R8;
    friend bool operator==(const DifferentTexture&, const DifferentTexture&) = default;
};
struct TextureIsNotReady {
    std::size_t index = 0;
    friend bool operator==(const TextureIsNotReady&, const TextureIsNotReady&) = default;
};
}  // namespace sky_box_error

struct SkyBoxError : std::variant<sky_box_error::UnsupportedTextureKind, sky_box_error::UnableToBuildCubeMap,
                                  sky_box_error::NonSquareTexture, sky_box_error::DifferentTexture,
                                  sky_box_error::TextureIsNotReady> {
    using variant::variant;

    // "Input texture is not square. Index: 0, width: 512, height: 256" ...
    std::string display() const;
    // "NonSquareTexture { index: 0, width: 512, height: 256 }" ...
    std::string debug() const;
    std::string to_string() const { return display(); }
};

class SkyBox {
public:
    // No faces, no cube.
    SkyBox() = default;

    const std::optional<TextureResource>& front() const { return front_; }
    const std::optional<TextureResource>& back() const { return back_; }
    const std::optional<TextureResource>& left() const { return left_; }
    const std::optional<TextureResource>& right() const { return right_; }
    const std::optional<TextureResource>& top() const { return top_; }
    const std::optional<TextureResource>& bottom() const { return bottom_; }
    const std::optional<TextureResource>& cubemap() const { return cubemap_; }

    // Each stores the face, rebuilds the cube (a failure is logged, the face
    // kept) and hands the old face back.
    std::optional<TextureResource> set_front(std::optional<TextureResource> texture);
    std::optional<TextureResource> set_back(std::optional<TextureResource> texture);
    std::optional<TextureResource> set_left(std::optional<TextureResource> texture);
    std::optional<TextureResource> set_right(std::optional<TextureResource> texture);
    std::optional<TextureResource> set_top(std::optional<TextureResource> texture);
    std::optional<TextureResource> set_bottom(std::optional<TextureResource> texture);

    // The faces in cube order: left, right, top, bottom, front, back.
    std::array<const std::optional<TextureResource>*, 6> faces() const {
        return {&left_, &right_, &top_, &bottom_, &front_, &back_};
    }

    std::expected<void, SkyBoxError> create_cubemap();

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // The seven references, by identity.
    friend bool operator==(const SkyBox&, const SkyBox&) = default;

private:
    friend class SkyBoxBuilder;

    // Stores the face and rebuilds the cube, logging a failure.
    std::optional<TextureResource> replace_face(std::optional<TextureResource>& face,
                                                std::optional<TextureResource> texture);

    std::optional<TextureResource> front_;
    std::optional<TextureResource> back_;
    std::optional<TextureResource> left_;
    std::optional<TextureResource> right_;
    std::optional<TextureResource> top_;
    std::optional<TextureResource> bottom_;
    std::optional<TextureResource> cubemap_;

public:
    friend KELVANE_REFLECT(
        SkyBox, "kelvane_impl::scene::skybox::SkyBox", "kelvane-impl",
        type_doc(" Skybox is a huge box around a camera. Each face has its own texture, when textures are "
                 "properly made, there is no seams and you get good decoration which contains static skies "
                 "and/or some other objects (mountains, buildings, etc.). Usually skyboxes used in outdoor "
                 "scenes, however real use of it limited only by your imagination. Skybox will be drawn "
                 "first, none of objects could be drawn before skybox."),
        KELVANE_FIELD_AS(front_, "front", doc(" Texture for front face."), setter<&SkyBox::set_front>),
        KELVANE_FIELD_AS(back_, "back", doc(" Texture for back face."), setter<&SkyBox::set_back>),
        KELVANE_FIELD_AS(left_, "left", doc(" Texture for left face."), setter<&SkyBox::set_left>),
        KELVANE_FIELD_AS(right_, "right", doc(" Texture for right face."), setter<&SkyBox::set_right>),
        KELVANE_FIELD_AS(top_, "top", doc(" Texture for top face."), setter<&SkyBox::set_top>),
        KELVANE_FIELD_AS(bottom_, "bottom", doc(" Texture for bottom face."), setter<&SkyBox::set_bottom>))
};

// "SkyBox { front: ..., back: ..., left: ..., right: ..., top: ..., bottom: ..., cubemap: ... }"
std::string debug_text(const SkyBox& sky_box);

// Builds a sky box from its faces, cube included.
class SkyBoxBuilder {
public:
    SkyBoxBuilder&& with_front(std::optional<TextureResource> texture) &&;
    SkyBoxBuilder&& with_back(std::optional<TextureResource> texture) &&;
    SkyBoxBuilder&& with_left(std::optional<TextureResource> texture) &&;
    SkyBoxBuilder&& with_right(std::optional<TextureResource> texture) &&;
    SkyBoxBuilder&& with_top(std::optional<TextureResource> texture) &&;
    SkyBoxBuilder&& with_bottom(std::optional<TextureResource> texture) &&;

    // The sky box with these faces and the cube made from them.
    std::expected<SkyBox, SkyBoxError> build() &&;

private:
    SkyBox sky_box_;
};

// The six built-in face textures, each made once per process on first use
// from its compiled-in picture: "Skybox Front Face" and so on, 512 × 512
// RGB8, under fixed resource UUIDs.
const kelvane_resource::BuiltInResource<Texture>& built_in_front();
const kelvane_resource::BuiltInResource<Texture>& built_in_back();
const kelvane_resource::BuiltInResource<Texture>& built_in_left();
const kelvane_resource::BuiltInResource<Texture>& built_in_right();
const kelvane_resource::BuiltInResource<Texture>& built_in_top();
const kelvane_resource::BuiltInResource<Texture>& built_in_bottom();

struct SkyBoxKind {
    // The sky box of the six built-in faces with its cube; stops the program
    // if the compiled-in pictures do not make one.
    static SkyBox make_built_in_skybox();
};

// The process-wide built-in sky box, made once on first use (safely from
// several threads at once). Scenes take copies, which share its textures.
const SkyBox& built_in_skybox();

// Gives the resource manager the six built-in faces, each under its id text.
void register_built_in_faces(kelvane_resource::BuiltInResourcesContainer& container);

}  // namespace kelvane_impl::scene::skybox
