#include "kelvane-impl/renderer/ui_renderer.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/bundle/resource_lock.hpp"
#include "kelvane-impl/renderer/bundle/uniform_blocks.hpp"
#include "kelvane-ui/font/access.hpp"
#include "kelvane-ui/font/page.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
namespace gp = kelvane_graphics::gpu_program;
namespace kb = kelvane_ui::brush;
using bundle::loaded_data;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_material::Material;
using kelvane_material::shader::Shader;

namespace ui {

namespace {

constexpr float merge_slack = 0.001f;

bool same_texture(const kelvane_ui::UiCommandTexture& a, const kelvane_ui::UiCommandTexture& b) {
    if (a.index() != b.index()) return false;
    if (const auto* ta = std::get_if<kelvane_texture::texture_resource::TextureResource>(&a))
        return *ta == std::get<kelvane_texture::texture_resource::TextureResource>(b);
    if (const auto* fa = std::get_if<kelvane_ui::FontPageTexture>(&a)) {
        const auto& fb = std::get<kelvane_ui::FontPageTexture>(b);
        return fa->font == fb.font &&
               std::bit_cast<std::uint32_t>(fa->height) == std::bit_cast<std::uint32_t>(fb.height) &&
               fa->page == fb.page;
    }
    return true;  // both none
}

// Two material resources draw alike when they are one, or when both are
// loaded materials on one shader binding the same things.
bool same_material(const kelvane_material::MaterialResource& a, const kelvane_material::MaterialResource& b) {
    if (a == b) return true;
    const auto guard_a = a.untyped.lock();
    const auto guard_b = b.untyped.lock();
    const auto* ma = loaded_data<Material>(guard_a);
    const auto* mb = loaded_data<Material>(guard_b);
    if (ma == nullptr || mb == nullptr) return false;
    if (!(ma->shader == mb->shader)) return false;
    return kelvane_core::reflect::Ref::of(ma->resource_bindings).debug_text() ==
           kelvane_core::reflect::Ref::of(mb->resource_bindings).debug_text();
}

}  // namespace

std::uint8_t multiply_bytes(std::uint8_t a, std::uint8_t b) {
    const std::uint32_t p = std::uint32_t(a) * std::uint32_t(b);
    return static_cast<std::uint8_t>(((p + 127u) * 32897u) >> 23u);
}

std::uint8_t effective_alpha(float opacity, std::uint8_t alpha) {
    if (std::isnan(opacity)) return 0;
    const float clamped = std::clamp(opacity, 0.0f, 1.0f);
    return common::saturating_cast<std::uint8_t>(std::round(clamped * float(alpha)));
}

bool command_fits(const UiDrawCommand& command, const UiDrawList& drawing) {
    const kelvane_ui::TriangleRange range = command.triangles;
    if (range.begin > range.end || range.end > drawing.triangles.size()) return false;
    for (std::uint32_t t = range.begin; t < range.end; ++t) {
        for (const std::uint32_t index : drawing.triangles[t]) {
            if (index >= drawing.vertices.size()) return false;
        }
    }
    if (command.clipping_geometry) {
        for (const kelvane_ui::UiTriangle& triangle : command.clipping_geometry->triangles) {
            for (const std::uint32_t index : triangle) {
                if (index >= command.clipping_geometry->vertices.size()) return false;
            }
        }
    }
    return true;
}

std::optional<UiRect> merge_rectangle(const UiDrawCommand& command, const UiDrawList& drawing) {
    if (!std::holds_alternative<kb::Solid>(command.brush) || command.clipping_geometry) return std::nullopt;
    constexpr float big = std::numeric_limits<float>::max();
    glm::vec2 lo(big);
    glm::vec2 hi(-big);
    for (std::uint32_t t = command.triangles.begin; t < command.triangles.end; ++t) {
        for (const std::uint32_t index : drawing.triangles[t]) {
            const glm::vec2 p =
                kelvane_ui::transform_point(command.transform, drawing.vertices[index].position);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    const UiRect rect = kelvane_ui::make_rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
    const UiRect& clip = command.clip_bounds;
    const bool fits = lo.x >= clip.position.x - merge_slack && lo.y >= clip.position.y - merge_slack &&
                      kelvane_ui::right(clip) + merge_slack >= kelvane_ui::right(rect) &&
                      kelvane_ui::bottom(clip) + merge_slack >= kelvane_ui::bottom(rect);
    if (!fits) return std::nullopt;
    return rect;
}

bool merge_commands(const UiDrawCommand& previous, bool previous_mergeable, const UiDrawCommand& command,
                    bool mergeable) {
    return previous_mergeable && mergeable && previous.triangles.end == command.triangles.begin &&
           same_texture(previous.texture, command.texture) &&
           same_material(previous.material, command.material);
}

std::optional<MergedDrawing> merge_draw_list(const UiDrawList& drawing, const std::vector<bool>& drawable) {
    const std::size_t n = drawing.commands.size();
    std::vector<std::optional<UiRect>> rects(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (drawable[i]) rects[i] = merge_rectangle(drawing.commands[i], drawing);
    }
    // joins[i]: command i continues the run of i − 1.
    std::vector<bool> joins(n, false);
    bool any = false;
    for (std::size_t i = 1; i < n; ++i) {
        joins[i] = merge_commands(drawing.commands[i - 1], rects[i - 1].has_value(), drawing.commands[i],
                                  rects[i].has_value());
        any = any || joins[i];
    }
    if (!any) return std::nullopt;

    MergedDrawing out;
    out.vertices = drawing.vertices;
    // The command that baked each vertex, so that a vertex is baked once.
    constexpr std::size_t unclaimed = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> claims(drawing.vertices.size(), unclaimed);
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start + 1;
        while (end < n && joins[end]) ++end;
        if (end - start == 1) {
            out.commands.push_back(drawing.commands[start]);
            out.sources.push_back(start);
            start = end;
            continue;
        }
        UiDrawCommand merged = drawing.commands[start];
        UiRect bounds = *rects[start];
        for (std::size_t k = start; k < end; ++k) {
            const UiDrawCommand& command = drawing.commands[k];
            const kelvane_ui::Color color = std::get<kb::Solid>(command.brush).color;
            const std::uint8_t alpha = effective_alpha(command.opacity, color.a);
            for (std::uint32_t t = command.triangles.begin; t < command.triangles.end; ++t) {
                for (const std::uint32_t index : drawing.triangles[t]) {
                    if (claims[index] == k) continue;  // baked already
                    if (claims[index] != unclaimed) return std::nullopt;
                    claims[index] = k;
                    UiVertex& v = out.vertices[index];
                    v.position = kelvane_ui::transform_point(command.transform, v.position);
                    v.color = {multiply_bytes(v.color[0], color.r), multiply_bytes(v.color[1], color.g),
                               multiply_bytes(v.color[2], color.b), multiply_bytes(v.color[3], alpha)};
                }
            }
            if (k > start) {
                merged.clip_bounds = kelvane_ui::union_of(merged.clip_bounds, command.clip_bounds);
                bounds = kelvane_ui::union_of(bounds, *rects[k]);
            }
        }
        merged.brush = kb::Solid{kelvane_ui::Color{255, 255, 255, 255}};
        merged.opacity = 1.0f;
        merged.transform = glm::mat3(1.0f);
        merged.triangles.end = drawing.commands[end - 1].triangles.end;
        merged.bounds = bounds;
        out.commands.push_back(std::move(merged));
        out.sources.push_back(start);
        start = end;
    }
    return out;
}

glm::mat4 projection(glm::vec2 frame_size, bool top_row_first) {
    glm::mat4 m(0.0f);
    m[0][0] = 2.0f / frame_size.x;
    m[1][1] = (top_row_first ? 2.0f : -2.0f) / frame_size.y;
    m[2][2] = -1.0f;
    m[3] = glm::vec4(-1.0f, top_row_first ? -1.0f : 1.0f, 0.0f, 1.0f);
    return m;
}

ScissorBox scissor_box(const UiRect& clip, glm::vec2 frame_size, Viewport viewport, bool top_row_first) {
    const float sx = float(viewport.size.x) / std::max(frame_size.x, 1.0f);
    const float sy = float(viewport.size.y) / std::max(frame_size.y, 1.0f);
    const float x0 = std::floor(clip.position.x * sx);
    const float y0 = std::floor(clip.position.y * sy);
    const float x1 = std::ceil((clip.position.x + clip.size.x) * sx);
    const float y1 = std::ceil((clip.position.y + clip.size.y) * sy);
    const float width = x1 - x0;
    const float height = y1 - y0;
    const float y = top_row_first ? y0 : float(viewport.size.y) - (y0 + height);
    return ScissorBox{common::saturating_cast<std::int32_t>(x0), common::saturating_cast<std::int32_t>(y),
                      common::saturating_cast<std::int32_t>(width),
                      common::saturating_cast<std::int32_t>(height)};
}

WidgetBlock widget_block(const UiDrawCommand& command, const glm::mat4& projection, glm::vec2 frame_size) {
    std::array<glm::vec4, max_gradient_points> colors{};
    std::array<float, max_gradient_points> stops{};
    std::size_t points = 0;
    glm::vec4 solid(1.0f);
    glm::vec2 origin(0.0f);
    glm::vec2 end(0.0f);
    const auto take = [&](const std::vector<kelvane_ui::GradientPoint>& list) {
        points = std::min(list.size(), max_gradient_points);
        for (std::size_t i = 0; i < points; ++i) {
            const kelvane_ui::Color c = list[i].color;
            colors[i] = glm::vec4(c.r, c.g, c.b, c.a) / 255.0f;
            stops[i] = list[i].stop;
        }
    };
    if (const auto* s = std::get_if<kb::Solid>(&command.brush)) {
        solid = glm::vec4(s->color.r, s->color.g, s->color.b, s->color.a) / 255.0f;
    } else if (const auto* linear = std::get_if<kb::LinearGradient>(&command.brush)) {
        take(linear->stops);
        origin = linear->from;
        end = linear->to;
    } else if (const auto* radial = std::get_if<kb::RadialGradient>(&command.brush)) {
        take(radial->stops);
        origin = radial->center;
    }
    const UiRect& b = command.bounds;
    kelvane_graphics::UniformBuffer<WidgetBlock::capacity()> out;
    out.push(projection)
        .push(command.transform)
        .push(solid)
        .push_slice_with_max_size(std::span<const glm::vec4>(colors.data(), points), max_gradient_points)
        .push_slice_with_max_size(std::span<const float>(stops.data(), points), max_gradient_points)
        .push(origin)
        .push(end)
        .push(frame_size)
        .push(b.position)
        .push(b.position + b.size)
        .push(std::holds_alternative<kelvane_ui::FontPageTexture>(command.texture))
        .push(command.opacity)
        .push(kelvane_ui::brush_type(command.brush))
        .push(static_cast<std::int32_t>(points));
    return out.finish();
}

}  // namespace ui

namespace {

const cache::ImmutableString& widget_data_name() {
    static const cache::ImmutableString name("kelvane_widgetData");
    return name;
}
const cache::ImmutableString& widget_texture_name() {
    static const cache::ImmutableString name("kelvane_widgetTexture");
    return name;
}
const cache::ImmutableString& forward_pass_name() {
    static const cache::ImmutableString name("Forward");
    return name;
}
const cache::ImmutableString& clip_pass_name() {
    static const cache::ImmutableString name("Clip");
    return name;
}

using Location = cache::UniformBlockLocation;

// The blocks of one command, by binding point; the widget block also serves
// the command's stencil mask.
struct UniformRecord {
    std::vector<std::pair<std::size_t, Location>> blocks;
    std::optional<Location> widget;
    bool refused = false;  // its shader needs more than a UI draw takes
};

kg::ResourceBinding block_binding(const cache::UniformMemoryAllocator& allocator, const Location& at,
                                  std::size_t binding) {
    const kg::GpuBuffer* page = allocator.page_buffer(at.page);
    if (page == nullptr) common::panic(fmt::format("Uniform memory page {} was never uploaded.", at.page));
    return kg::resource_binding::Buffer{*page, binding, kg::BufferSegment{at.offset, at.size}};
}

Location allocate_widget_block(cache::UniformMemoryAllocator& allocator, const UiDrawCommand& command,
                               const glm::mat4& projection, glm::vec2 frame_size) {
    const ui::WidgetBlock block = ui::widget_block(command, projection, frame_size);
    return allocator.allocate_bytes(block.bytes());
}

// Keyed by the material's UUID (read from its locked header).
void report_material(const kelvane_resource::Uuid& material, const std::string& text) {
    const std::uint64_t id =
        kelvane_core::hash::hash_text(fmt::format("ui-material:{}", material.to_string()));
    Log::writeln_once(id, MessageKind::Error, text);
}

// The shader's resources fit one UI draw: at most 8 property groups and 32
// bindings.
bool shader_fits(const kelvane_resource::Uuid& material,
                 std::span<const gp::ShaderResourceDefinition> resources, std::string_view shader_name) {
    std::size_t groups = 0;
    for (const gp::ShaderResourceDefinition& resource : resources)
        groups += std::holds_alternative<gp::resource_kind::PropertyGroup>(resource.kind) ? 1 : 0;
    if (groups <= ui::max_property_groups && resources.size() <= cache::max_draw_bindings) return true;
    report_material(material,
                    fmt::format("UI shader '{}' has {} property groups and {} resources; a UI draw takes at "
                                "most {} and {}, so its commands are not drawn.",
                                shader_name, groups, resources.size(), ui::max_property_groups,
                                cache::max_draw_bindings));
    return false;
}

UniformRecord write_record(const UiDrawCommand& command, const glm::mat4& projection, glm::vec2 frame_size,
                           cache::UniformMemoryAllocator& allocator) {
    UniformRecord record;
    {
        const auto material_guard = command.material.untyped.lock();
        const auto* material = loaded_data<Material>(material_guard);
        if (material != nullptr) {
            const auto shader_guard = material->shader.untyped.lock();
            const auto* shader = loaded_data<Shader>(shader_guard);
            if (shader != nullptr) {
                record.refused =
                    !shader_fits(material_guard->uuid, shader->definition.resources, shader->definition.name);
            }
            if (shader != nullptr && !record.refused) {
                for (const gp::ShaderResourceDefinition& resource : shader->definition.resources) {
                    const auto* group = std::get_if<gp::resource_kind::PropertyGroup>(&resource.kind);
                    if (group == nullptr) continue;
                    if (resource.name == widget_data_name()) {
                        record.widget = allocate_widget_block(allocator, command, projection, frame_size);
                        record.blocks.emplace_back(resource.binding, *record.widget);
                        continue;
                    }
                    // A group the material does not bind takes the shader's
                    // defaults: the same writer, with nothing to override.
                    cache::StagingBuffer staging;
                    bundle::write_material_group(resource, group->properties, *material, staging);
                    if (staging.len() == 0) continue;
                    const auto block = staging.finish();
                    record.blocks.emplace_back(resource.binding, allocator.allocate_bytes(block.bytes()));
                }
            }
        }
    }
    // The stencil mask reads the command's matrices from the widget block
    // whatever the command's own shader declares.
    if (command.clipping_geometry && !record.widget)
        record.widget = allocate_widget_block(allocator, command, projection, frame_size);
    return record;
}

std::span<const std::uint8_t> vertex_bytes(std::span<const UiVertex> vertices) {
    return {reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size_bytes()};
}

std::span<const kelvane_math::TriangleDefinition> triangle_definitions(
    std::span<const kelvane_ui::UiTriangle> triangles) {
    static_assert(sizeof(kelvane_math::TriangleDefinition) == sizeof(kelvane_ui::UiTriangle));
    return {reinterpret_cast<const kelvane_math::TriangleDefinition*>(triangles.data()), triangles.size()};
}

kg::DrawParameters forward_parameters(const ScissorBox& scissor, bool stencilled) {
    kg::DrawParameters p;
    p.cull_face.reset();
    p.color_write = kg::ColorMask{true, true, true, true};
    p.depth_write = false;
    if (stencilled) p.stencil_test = kg::StencilFunc{kg::CompareFunc::Equal, 1, 0xFFFF'FFFF};
    p.depth_test.reset();
    p.blend = kg::BlendParameters{kg::BlendFunc{kg::BlendFactor::SrcAlpha, kg::BlendFactor::OneMinusSrcAlpha,
                                                kg::BlendFactor::SrcAlpha, kg::BlendFactor::OneMinusSrcAlpha},
                                  kg::BlendEquation{kg::BlendMode::Add, kg::BlendMode::Add}};
    p.stencil_op =
        kg::StencilOp{kg::StencilAction::Keep, kg::StencilAction::Keep, kg::StencilAction::Keep, 0xFFFF'FFFF};
    p.scissor_box = scissor;
    return p;
}

// The GPU texture of a font page, through the texture cache; none when the
// font, its atlas for that height or the page is not there.
cache::TextureRenderData* font_page_entry(const kelvane_ui::FontPageTexture& page,
                                          const UiRenderInput& input) {
    auto texture = kelvane_ui::with_font(page.font.untyped, [&](kelvane_ui::Font& font) {
        std::optional<kelvane_texture::texture_resource::TextureResource> out;
        kelvane_ui::FontAtlas* atlas = font.atlas(page.height);
        if (atlas != nullptr && page.page < atlas->pages.size())
            out = kelvane_ui::font_page_texture(atlas->pages[page.page], font.page_size());
        return out;
    });
    // The font's lock is released before the upload.
    if (!texture || !*texture) return nullptr;
    return input.texture_cache.get(input.server, input.resource_manager, **texture);
}

kg::ResourceBinding widget_texture_binding(const UiDrawCommand& command, std::size_t binding,
                                           const UiRenderInput& input) {
    const RendererResources& r = input.renderer_resources;
    kg::resource_binding::Texture out{r.white_dummy, r.linear_wrap_sampler, binding};
    cache::TextureRenderData* entry = nullptr;
    if (const auto* page = std::get_if<kelvane_ui::FontPageTexture>(&command.texture)) {
        entry = font_page_entry(*page, input);
    } else if (const auto* texture =
                   std::get_if<kelvane_texture::texture_resource::TextureResource>(&command.texture)) {
        entry = input.texture_cache.get(input.server, input.resource_manager, *texture);
    }
    if (entry != nullptr) {
        out.texture = entry->gpu_texture;
        out.sampler = entry->gpu_sampler;
    }
    return out;
}

// A fixed list of at most 32 bindings: a draw allocates nothing.
class Bindings {
public:
    void push(kg::ResourceBinding binding) {
        if (count_ < items_.size()) items_[count_++] = std::move(binding);
    }
    kg::ResourceBindGroup group() const { return {items_.data(), count_}; }

private:
    std::array<kg::ResourceBinding, cache::max_draw_bindings> items_{};
    std::size_t count_ = 0;
};

}  // namespace

kg::GpuResult<UiRenderer> UiRenderer::create(kg::GraphicsServer& server) {
    const auto make = [&](const char* name, bool full) {
        kg::GeometryBufferDescriptor d;
        d.name = name;
        d.elements = kg::elements_descriptor::Triangles{};
        d.usage = kg::BufferUsage::DynamicDraw;
        kg::VertexBufferDescriptor vertices;
        vertices.usage = kg::BufferUsage::DynamicDraw;
        vertices.attributes = {kg::AttributeDefinition{0, kg::AttributeKind::Float, 2, false, 0}};
        if (full) {
            vertices.attributes.push_back(kg::AttributeDefinition{1, kg::AttributeKind::Float, 2, false, 0});
            vertices.attributes.push_back(
                kg::AttributeDefinition{2, kg::AttributeKind::UnsignedByte, 4, true, 0});
        }
        vertices.element_size = sizeof(UiVertex);
        d.buffers.push_back(std::move(vertices));
        return server.create_geometry_buffer(d);
    };
    auto geometry = make("UiGeometryBuffer", true);
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    auto clipping = make("UiClippingGeometryBuffer", false);
    if (!clipping) return std::unexpected(std::move(clipping.error()));
    UiRenderer renderer;
    renderer.geometry_ = std::move(*geometry);
    renderer.clipping_geometry_ = std::move(*clipping);
    return renderer;
}

kg::GpuResult<RenderPassStatistics> UiRenderer::render(const UiRenderInput& input) {
    const UiDrawList& drawing = input.drawing;
    std::vector<bool> fits(drawing.commands.size());
    std::optional<std::size_t> first_broken;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        fits[i] = ui::command_fits(drawing.commands[i], drawing);
        if (!fits[i] && !first_broken) first_broken = i;
    }
    if (first_broken) {
        Log::writeln(MessageKind::Error,
                     fmt::format("UI command {} names triangles or vertices outside its drawing data; it is "
                                 "not drawn.",
                                 *first_broken));
    }

    const std::optional<ui::MergedDrawing> merged = ui::merge_draw_list(drawing, fits);
    const std::span<const UiDrawCommand> commands = merged ? std::span<const UiDrawCommand>(merged->commands)
                                                           : std::span<const UiDrawCommand>(drawing.commands);
    const std::span<const UiVertex> vertices =
        merged ? std::span<const UiVertex>(merged->vertices) : std::span<const UiVertex>(drawing.vertices);
    const auto source_fits = [&](std::size_t i) { return fits[merged ? merged->sources[i] : i]; };

    geometry_->set_buffer_data(0, vertex_bytes(vertices));
    geometry_->set_triangles(triangle_definitions(drawing.triangles));

    RenderPassStatistics stats;
    // No area to project onto: nothing can show.
    const glm::vec2 frame = input.frame_size;
    if (!(frame.x > 0.0f) || !(frame.y > 0.0f) || commands.empty()) return stats;
    const glm::mat4 projection = ui::projection(frame, input.top_row_first);

    cache::UniformMemoryAllocator& allocator = input.uniform_memory_allocator;
    std::vector<UniformRecord> records(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (source_fits(i)) records[i] = write_record(commands[i], projection, frame, allocator);
    }
    if (auto uploaded = allocator.upload(input.server); !uploaded)
        return std::unexpected(std::move(uploaded.error()));

    const RendererResources& r = input.renderer_resources;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const UiDrawCommand& command = commands[i];
        const UniformRecord& record = records[i];
        if (!source_fits(i) || record.refused) continue;
        const ScissorBox scissor =
            ui::scissor_box(command.clip_bounds, frame, input.viewport, input.top_row_first);

        if (command.clipping_geometry) {
            input.frame_buffer->clear(input.viewport, std::nullopt, std::nullopt, 0);
            clipping_geometry_->set_buffer_data(0, vertex_bytes(command.clipping_geometry->vertices));
            clipping_geometry_->set_triangles(triangle_definitions(command.clipping_geometry->triangles));
            const auto clip = r.shaders.widget.get(clip_pass_name());
            if (!clip) return std::unexpected(clip.error());
            // The mask's vertex stage reads the command's matrices: its widget
            // block is bound here, since engine groups are never bound by name.
            Bindings clip_bindings;
            for (const gp::ShaderResourceDefinition& resource : r.shaders.widget.resources()) {
                if (std::holds_alternative<gp::resource_kind::Texture>(resource.kind)) {
                    clip_bindings.push(kg::resource_binding::Texture{r.white_dummy, r.linear_wrap_sampler,
                                                                     resource.binding});
                } else if (resource.name == widget_data_name()) {
                    clip_bindings.push(block_binding(allocator, *record.widget, resource.binding));
                }
            }
            // The mask counts coverage with the pass's own state; GL writes
            // the stencil only while its test is on, so a pass without one
            // tests Always.
            kg::DrawParameters mask = clip->get().draw_parameters;
            if (!mask.stencil_test)
                mask.stencil_test = kg::StencilFunc{kg::CompareFunc::Always, 0, 0xFFFF'FFFF};
            const std::array<kg::ResourceBindGroup, 1> groups{clip_bindings.group()};
            auto drawn = input.frame_buffer->draw(clipping_geometry_, input.viewport, clip->get().program,
                                                  mask, groups, kg::element_range::Full{});
            if (!drawn) return std::unexpected(std::move(drawn.error()));
            stats += *drawn;
        }

        const auto material_guard = command.material.untyped.lock();
        const auto* material = loaded_data<Material>(material_guard);
        if (material == nullptr) continue;
        const cache::RenderPassContainer* passes = input.shader_cache.get(input.server, material->shader);
        if (passes == nullptr) continue;
        const auto forward = passes->get(forward_pass_name());
        if (!forward) return std::unexpected(forward.error());

        Bindings bindings;
        for (const gp::ShaderResourceDefinition& resource : passes->resources()) {
            if (std::holds_alternative<gp::resource_kind::Texture>(resource.kind)) {
                if (resource.name == widget_texture_name()) {
                    bindings.push(widget_texture_binding(command, resource.binding, input));
                } else {
                    bindings.push(bundle::make_texture_binding(
                        input.server, input.texture_cache, input.resource_manager, *material, resource, r));
                }
                continue;
            }
            for (const auto& [binding, location] : record.blocks) {
                if (binding == resource.binding) {
                    bindings.push(block_binding(allocator, location, binding));
                    break;
                }
            }
        }
        const std::array<kg::ResourceBindGroup, 1> groups{bindings.group()};
        const kg::DrawParameters parameters =
            forward_parameters(scissor, command.clipping_geometry.has_value());
        auto drawn = input.frame_buffer->draw(
            geometry_, input.viewport, forward->get().program, parameters, groups,
            kg::element_range::Specific{command.triangles.begin, command.triangles.count()});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        stats += *drawn;
    }
    return stats;
}

}  // namespace kelvane_impl::renderer
