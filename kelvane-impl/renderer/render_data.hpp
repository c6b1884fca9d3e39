#pragma once
// The buffers one view of a scene is drawn through: its geometry buffer, the
// HDR frame, the copy of the scene colour the forward pass samples, the LDR
// final frame, two LDR work frames, and the per-view state of the passes
// that light and finish the frame. Every scene has one container, and every
// observer with a render target one more; a probe's is a cube container,
// whose final frame is a cube its faces are drawn into one by one.
//
//   NoPerViewState none;
//   auto container = RenderDataContainer::create(server, {1280.0f, 720.0f}, false, none, quality);
//
// What callers may rely on:
// - The frame size is cut to whole pixels (1280.7 × 720.2 gives 1280 × 720;
//   negative or not-a-number sides give 0); every buffer has that size.
// - `create` makes, in this order: "ObserverDepthStencil" (D24S8),
//   "ObserverHdrFrame" (R11G11B10F), `hdr_scene_frame`,
//   "ObserverSceneColorCopy" (R11G11B10F), `scene_color_copy`, the depth-of-field buffers (not for a
//   cube), "LdrFrameTexture" (RGBA8, a cube for a cube container, with the
//   storage of its whole mip chain but read at its top level until
//   `generate_mipmap` makes the chain),
//   `ldr_scene_frame`, the irradiance convolution, the ambient occlusion
//   renderer, the geometry buffer, the HDR renderer and the two work frames
//   ("LdrTempTexture" each). The first failure returns its error and
//   everything made before it is released.
// - The HDR frame and its copy hold floats (4 bytes a pixel, no alpha: it
//   reads as 1): light above 1 survives until the encode clips it, and the
//   darkest sRGB codes stay reachable, which 10-bit fixed point cannot give
//   (its first step, 1/1023, already encodes to code 3).
// - One depth-stencil texture serves the HDR frame, the LDR frame and both
//   work frames.
// - A cube container asked for a frame that is not square stops the
//   program.
// - A new container has `convolution_due` set and zero statistics.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-impl/renderer/stats.hpp"

namespace kelvane_impl::renderer {

struct FaceSight;

// The per-view state of a pass past the geometry buffer: the ambient
// occlusion renderer, the environment convolutions, the HDR renderer, the
// depth-of-field buffers. The lighting and post-effect stages own the real
// kinds and find them again by downcasting.
class PerViewState {
public:
    virtual ~PerViewState() = default;

protected:
    PerViewState() = default;
    PerViewState(const PerViewState&) = default;
    PerViewState& operator=(const PerViewState&) = default;
};

using PerViewStateBox = std::unique_ptr<PerViewState>;

// Makes a container's per-view state for the stages the renderer runs. The
// renderer hands its own in with its current quality settings; a stage that
// needs nothing per view returns null.
class PerViewStateFactory {
public:
    virtual ~PerViewStateFactory() = default;

    virtual GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer& server, std::uint32_t width,
                                                              std::uint32_t height) = 0;
    virtual GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer& server) = 0;
    // `radius` is the magnitude of the quality settings' `ssao_radius`.
    virtual GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer& server, std::uint32_t width,
                                                          std::uint32_t height, float radius) = 0;
    virtual GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t width, std::uint32_t height,
                                                         GraphicsServer& server) = 0;

protected:
    PerViewStateFactory() = default;
    PerViewStateFactory(const PerViewStateFactory&) = default;
    PerViewStateFactory& operator=(const PerViewStateFactory&) = default;
};

// For a renderer whose later stages keep nothing per view.
class NoPerViewState final : public PerViewStateFactory {
public:
    GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer&, std::uint32_t,
                                                      std::uint32_t) override {
        return nullptr;
    }
    GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer&) override { return nullptr; }
    GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer&, std::uint32_t, std::uint32_t,
                                                  float) override {
        return nullptr;
    }
    GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t, std::uint32_t, GraphicsServer&) override {
        return nullptr;
    }
};

class RenderDataContainer {
public:
    static GpuResult<RenderDataContainer> create(GraphicsServer& server, glm::vec2 frame_size, bool cube,
                                                 PerViewStateFactory& per_view_state,
                                                 const QualitySettings& quality_settings);

    // Colour 0 of `hdr_scene_frame`.
    const GpuTexture& hdr_scene_frame_texture() const;
    // Colour 0 of `ldr_scene_frame`: the view's final image.
    const GpuTexture& ldr_scene_frame_texture() const;
    // Colour 0 of work frame 0 (tone mapping's target) or 1 (FXAA's).
    const GpuTexture& ldr_temp_frame_texture(std::size_t index) const;

    // Made by the lighting stage when it first needs it.
    PerViewStateBox specular_convolution;
    PerViewStateBox irradiance_convolution;
    std::vector<PerViewStateBox> hdri_probe_convolutions;
    PerViewStateBox ssao_renderer;
    GBuffer gbuffer;
    GpuFrameBuffer hdr_scene_frame;
    GpuFrameBuffer scene_color_copy;
    // Null for a cube container.
    PerViewStateBox dof_frame_buffers;
    GpuFrameBuffer ldr_scene_frame;
    std::array<GpuFrameBuffer, 2> ldr_temp_frames;
    PerViewStateBox hdr_renderer;
    // The environment map the convolutions were last made from (expired or
    // empty: none).
    std::weak_ptr<kelvane_graphics::GpuTextureTrait> convolved_environment;
    // Every environment cube this view was lit by, with its convolutions as
    // they were made from the cube's content then: going back to a probe
    // whose capture has not changed since takes them again.
    std::vector<PerViewStateBox> kept_environments;
    RendererStatistics statistics;
    bool convolution_due = true;
    // A probe's container: what each face of its cube saw when it was last
    // drawn (none: not drawn yet, or not to be kept), the faces drawn so
    // far, and their count when the cube's mip chain was last made and when
    // its redraw was last told to the lighting.
    std::array<std::shared_ptr<const FaceSight>, 6> face_sights;
    std::uint64_t faces_drawn = 0;
    std::uint64_t faces_drawn_at_mipmaps = 0;
    std::uint64_t faces_drawn_at_redraw = 0;

private:
    explicit RenderDataContainer(GBuffer gbuffer) : gbuffer(std::move(gbuffer)) {}
};

// "LdrTempTexture" (w × h RGBA8) as colour 0 over the container's shared
// depth-stencil texture.
GpuResult<GpuFrameBuffer> make_ldr_temp_frame_buffer(GraphicsServer& server, std::uint32_t width,
                                                     std::uint32_t height, const GpuTexture& depth_stencil);

}  // namespace kelvane_impl::renderer
