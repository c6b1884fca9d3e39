#include "kelvane-impl/renderer/sky_cache.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/numeric.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"

namespace kelvane_impl::renderer::sky_cache {

namespace kg = kelvane_graphics;

namespace {

constexpr float shortest_refresh = 0.001f;  // s

std::uint64_t texture_identity_of(const cache::TextureResource& texture) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(texture.untyped.identity()));
}

std::uint32_t clamped_side(std::size_t side) {
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(side, 1, UINT32_MAX));
}

kg::GpuResult<std::unique_ptr<SkyCacheTarget>> make_target(kg::GraphicsServer& server,
                                                           const scene::SceneSkyCache& sky,
                                                           std::uint32_t width, std::uint32_t height) {
    auto texture = server.create_2d_render_target("SkyCache", kg::PixelKind::RGBA16F, width, height);
    if (!texture) return std::unexpected(std::move(texture.error()));
    auto frame_buffer = server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, *texture, 0, std::nullopt}});
    if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
    auto quad = scene::mesh::surface::SurfaceResource::new_embedded(
        std::make_unique<scene::mesh::surface::SurfaceData>(
            scene::mesh::surface::SurfaceData::make_unit_xy_quad()));
    auto target = std::make_unique<SkyCacheTarget>(sky.texture, std::move(*frame_buffer), std::move(*texture),
                                                   std::move(quad));
    target->pass_identity = kelvane_core::hash::hash_text(sky.pass);
    target->texture_identity = texture_identity_of(sky.texture);
    target->width = width;
    target->height = height;
    target->cursor = 0;
    target->last_clock = sky.clock;
    return target;
}

}  // namespace

RowPlan plan_rows(float clock, float last_clock, float refresh, std::uint32_t height, std::uint32_t cursor,
                  bool fresh) {
    const std::uint32_t h = std::max<std::uint32_t>(height, 1);
    const float r = std::max(refresh, shortest_refresh);
    float phase = std::fmod(clock / r, 1.0f);
    if (phase < 0.0f) phase += 1.0f;
    const auto floored = common::saturating_cast<std::uint32_t>(std::floor(phase * float(h)));
    const std::uint32_t row = std::min(floored, h - 1);
    if (last_clock > clock || fresh || clock - last_clock >= r) return RowPlan{row, h, row};
    const std::uint32_t from = std::min(cursor, h - 1);
    return RowPlan{from, (row + h - from) % h, row};
}

std::pair<std::optional<RowStrip>, std::optional<RowStrip>> strips(const RowPlan& plan,
                                                                   std::uint32_t height) {
    const std::uint32_t h = std::max<std::uint32_t>(height, 1);
    const std::uint32_t first_rows = std::min(h - plan.start, plan.count);
    std::pair<std::optional<RowStrip>, std::optional<RowStrip>> out;
    if (first_rows > 0) out.first = RowStrip{plan.start, first_rows};
    if (plan.count > first_rows) out.second = RowStrip{0, plan.count - first_rows};
    return out;
}

kg::GpuResult<kg::RenderPassStatistics> render(const SkyCacheContext& context,
                                               const scene::SceneSkyCache& sky, PerViewStateBox& slot) {
    const auto scope = context.server.begin_scope("SkyCache");
    const std::uint32_t width = clamped_side(sky.width);
    const std::uint32_t height = clamped_side(sky.height);

    auto* target = dynamic_cast<SkyCacheTarget*>(slot.get());
    const bool reusable = target != nullptr &&
                          target->pass_identity == kelvane_core::hash::hash_text(sky.pass) &&
                          target->texture_identity == texture_identity_of(sky.texture) &&
                          target->width == width && target->height == height;
    bool fresh = false;
    if (!reusable) {
        if (target != nullptr) context.texture_cache.unload(target->texture);
        slot.reset();
        target = nullptr;
        context.texture_cache.unload(sky.texture);
        auto made = make_target(context.server, sky, width, height);
        if (!made) return std::unexpected(std::move(made.error()));
        target = made->get();
        slot = std::move(*made);
        fresh = true;
    }

    // Every call: whatever samples the sky's texture resource reads the cache.
    if (auto registered =
            context.texture_cache.register_render_target(context.server, sky.texture, target->target_texture);
        !registered)
        return std::unexpected(std::move(registered.error()));

    const RowPlan plan = plan_rows(sky.clock, target->last_clock, sky.refresh, height, target->cursor, fresh);
    target->last_clock = sky.clock;
    if (plan.count == 0) return kg::RenderPassStatistics{};
    target->cursor = plan.row;

    // All-zero camera: the material places the quad from its window
    // position, so only the identity world matrix reaches it.
    bundle::RenderDataBundleStorage storage{
        ObserverInfo{glm::mat4(0.0f), glm::mat4(0.0f), glm::mat4(0.0f), glm::vec3(0.0f), 0.0f, 0.0f}};
    storage.push(target->quad, sky.material, RenderPath::Deferred, 0, SurfaceInstanceData{});

    kg::RenderPassStatistics statistics;
    const auto [first, second] = strips(plan, height);
    for (const std::optional<RowStrip>& strip : {first, second}) {
        if (!strip) continue;
        bundle::BundleDrawContext draw{
            bundle::BundleRenderContext{context.uniform_memory_allocator, glm::vec3(0.0f),
                                        kelvane_core::color::Color{0, 0, 0, 255}, nullptr, nullptr, false},
            context.server,
            context.texture_cache,
            context.resource_manager,
            context.renderer_resources,
            cache::ImmutableString(sky.pass),
            target->frame_buffer,
            kg::Viewport{{0, common::saturating_cast<std::int32_t>(double(strip->start))},
                         {common::saturating_cast<std::int32_t>(double(width)),
                          common::saturating_cast<std::int32_t>(double(strip->rows))}},
            nullptr,
            nullptr};
        auto drawn = bundle::render_to_frame_buffer(storage, context.geometry_cache, context.shader_cache,
                                                    bundle::every_bundle, bundle::every_instance, draw);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
    }
    return statistics;
}

}  // namespace kelvane_impl::renderer::sky_cache
