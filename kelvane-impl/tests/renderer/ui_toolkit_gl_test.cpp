// The UI toolkit's widgets as the UI renderer draws them on a real GL
// context (a private Xvfb with Mesa), each against its golden picture: a
// race time with its shadow, the HUD's eight-copy outline, a coloured run, a
// picture laid over two character cells, spaced lines, borders, an image
// cut by its UV rectangle, a tuning row and a scrolled list cut by its
// panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-impl/renderer/ui_renderer.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using kelvane_ui::Color;
using kelvane_ui::default_page_size;
using kelvane_ui::Font;
using kelvane_ui::FontFallbacks;
using kelvane_ui::FontResource;
using kelvane_ui::FormattedText;
using kelvane_ui::GridLength;
using kelvane_ui::make_border;
using kelvane_ui::make_font_resource;
using kelvane_ui::make_grid;
using kelvane_ui::make_image;
using kelvane_ui::make_rect;
using kelvane_ui::make_text;
using kelvane_ui::solid;
using kelvane_ui::TextRun;
using kelvane_ui::Thickness;
using kelvane_ui::union_of;
using kelvane_ui::UserInterface;
using kelvane_ui::Widget;
namespace brush = kelvane_ui::brush;
namespace widget_kind = kelvane_ui::widget_kind;

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

FontResource sans() {
    return make_font_resource(
        *Font::from_memory(read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
}

// The committed DejaVu Sans Mono Bold; characters it lacks come from DejaVu
// Sans.
FontResource mono_bold() {
    const auto bytes =
        read_bytes(std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/fonts/DejaVuSansMono-Bold.ttf");
    auto font = Font::from_memory(bytes, default_page_size, FontFallbacks{sans().untyped});
    return font ? make_font_resource(std::move(*font)) : FontResource{};
}

Widget text_at(const FontResource& font, float size, std::string_view text, glm::vec2 at, Color color) {
    Widget w = make_text(font, size, text);
    w.desired_position = at;
    std::get<widget_kind::Text>(w.kind).formatted.brush = brush::Solid{color};
    return w;
}

// A race time's look: the HUD's shadow, dark and grown by 0.045 of the size.
void with_hud_shadow(Widget& w, float size) {
    auto& shadow = std::get<widget_kind::Text>(w.kind).formatted.shadow;
    shadow.enabled = true;
    shadow.brush = brush::Solid{Color{10, 13, 10, 255}};
    shadow.dilation = 0.045f * size;
    shadow.offset = glm::vec2(0.0f);
}

struct Picture {
    const char* name;
    glm::ivec2 size;
    std::function<void(UserInterface&)> build;
    // When set, every pixel outside this rectangle keeps the clear colour.
    std::optional<kelvane_ui::UiRect> drawn_only_inside{};
};

std::vector<Picture> pictures() {
    const FontResource mono = mono_bold();
    return {
        {"ui_toolkit_time",
         {160, 40},
         [mono](UserInterface& ui) {
             Widget w = text_at(mono, 28, "1:23.4567", {4, 3}, Color{255, 255, 255, 255});
             with_hud_shadow(w, 28);
             ui.add(std::move(w));
         }},
        {"ui_toolkit_outline",
         {64, 48},
         [mono](UserInterface& ui) {
             // Eight dark copies on a circle of radius r around a point 1.5r
             // below the text, then the text over them.
             const float r = 2.0f;
             const glm::vec2 at(14, 4);
             const glm::vec2 offsets[] = {
                 {r, 1.5f * r},  {0.71f * r, 2.21f * r},  {0, 2.5f * r}, {-0.71f * r, 2.21f * r},
                 {-r, 1.5f * r}, {-0.71f * r, 0.79f * r}, {0, 0.5f * r}, {0.71f * r, 0.79f * r}};
             for (const glm::vec2 o : offsets)
                 ui.add(text_at(mono, 28, "GO", at + o, Color{10, 13, 10, 115}));
             Widget main = text_at(mono, 28, "GO", at, Color{255, 210, 40, 255});
             with_hud_shadow(main, 28);
             ui.add(std::move(main));
         }},
        {"ui_toolkit_colour_run",
         {32, 84},
         [mono](UserInterface& ui) {
             Widget w = text_at(mono, 22, "A\n \nB", {8, 2}, Color{255, 255, 255, 255});
             std::get<widget_kind::Text>(w.kind).formatted.runs.push_back(TextRun{
                 4, 5, std::nullopt, std::nullopt, brush::Solid{Color{230, 60, 40, 255}}, std::nullopt});
             ui.add(std::move(w));
         }},
        {"ui_toolkit_picture_run",
         {96, 32},
         [mono](UserInterface& ui) {
             // Two spaces keep the picture's place; an image is laid over
             // their two cells as the text reads them back.
             const auto text = ui.add(text_at(mono, 22, "GB  7", {4, 2}, Color{255, 255, 255, 255}));
             ui.update({96, 32}, 0);
             const FormattedText* laid = ui.formatted_text(text);
             const UiRect cells = union_of(laid->glyphs[2].bounds, laid->glyphs[3].bounds);
             const auto flag = cache::testing::texture_resource(cache::testing::texture_2x2(
                 {200, 30, 40, 255, 240, 240, 240, 255, 240, 240, 240, 255, 30, 40, 160, 255}));
             Widget image = make_image(flag);
             image.desired_position = glm::vec2(4, 2) + cells.position + glm::vec2(1, 3);
             image.width = cells.size.x - 2;
             image.height = cells.size.y - 6;
             ui.add(std::move(image));
         }},
        {"ui_toolkit_spaced_lines",
         {64, 96},
         [mono](UserInterface& ui) {
             Widget w = text_at(mono, 22, "one\ntwo\nsix", {4, 2}, Color{200, 230, 255, 255});
             std::get<widget_kind::Text>(w.kind).formatted.line_spacing = 0.3f * 22;
             ui.add(std::move(w));
         }},
        {"ui_toolkit_borders",
         {128, 48},
         [](UserInterface& ui) {
             Widget card = make_border(solid(43, 47, 43, 218), solid(156, 242, 58), Thickness::uniform(3), 7);
             card.desired_position = {4, 4};
             card.width = 56;
             card.height = 40;
             ui.add(std::move(card));
             Widget bar = make_border(solid(156, 242, 58, 44), solid(156, 242, 58), Thickness{4, 0, 0, 0});
             bar.desired_position = {68, 10};
             bar.width = 56;
             bar.height = 28;
             ui.add(std::move(bar));
         }},
        {"ui_toolkit_image_uv",
         {48, 48},
         [](UserInterface& ui) {
             // 4 × 4 texels, each its own colour: the UV rectangle shows the
             // second column's third row.
             std::vector<std::uint8_t> texels;
             for (int y = 0; y < 4; ++y) {
                 for (int x = 0; x < 4; ++x) {
                     texels.insert(texels.end(),
                                   {std::uint8_t(60 * x + 40), std::uint8_t(60 * y + 40), 90, 255});
                 }
             }
             auto texture =
                 *kelvane_texture::Texture::from_bytes(kelvane_texture::texture_kind::Rectangle{4, 4},
                                                       kelvane_texture::TexturePixelKind::RGBA8, texels);
             texture.set_minification_filter(kelvane_texture::TextureMinificationFilter::Nearest);
             texture.set_magnification_filter(kelvane_texture::TextureMagnificationFilter::Nearest);
             texture.set_anisotropy(1.0f);  // it would blend texels even under nearest filters
             Widget image = make_image(cache::testing::texture_resource(std::move(texture)));
             std::get<widget_kind::Image>(image.kind).uv_rect = make_rect(0.25f, 0.5f, 0.25f, 0.25f);
             image.desired_position = {8, 8};
             image.width = 32;
             image.height = 32;
             ui.add(std::move(image));
         }},
        {"ui_toolkit_tuning_row",
         {600, 32},
         [mono](UserInterface& ui) {
             Widget grid =
                 make_grid({GridLength::fixed(28)}, {GridLength::fixed(175), GridLength::stretch(),
                                                     GridLength::fixed(125), GridLength::fixed(30)});
             grid.width = 592;  // the stretch column takes 262
             grid.desired_position = {4, 2};
             const auto row = ui.add(std::move(grid));
             const auto cell = [&](Widget w, std::uint32_t column) {
                 w.column = column;
                 return ui.add(std::move(w), row);
             };
             cell(text_at(mono, 16, "steer speed", {0, 4}, Color{230, 230, 230, 255}), 0);
             Widget bar;
             bar.column = 1;
             bar.background = solid(40, 44, 40, 255);
             bar.width = 250;
             bar.height = 22;
             bar.margin = Thickness{6, 3, 6, 3};
             widget_kind::ScrollBar values;
             values.minimum = 0;
             values.maximum = 10;
             values.step = 1;
             values.value = 6;
             values.step_button_width = 20;
             ui.add_scroll_bar(std::move(bar), values, mono, 16, row);
             cell(text_at(mono, 16, "  6.0 rad/s", {0, 4}, Color{230, 230, 230, 255}), 2);
             cell(text_at(mono, 18, "\u21BA", {8, 3}, Color{156, 242, 58, 255}), 3);
         }},
        {"ui_toolkit_scrolled_list",
         {160, 168},
         [mono](UserInterface& ui) {
             // A panel ten rows high over a list of 200 rows scrolled to
             // the middle of row 37: rows above and below it, the parts of
             // the rows at its edges outside it and the right ends of the
             // rows are cut off.
             Widget panel = make_border(solid(20, 24, 20), solid(200, 200, 200), Thickness::uniform(2));
             panel.desired_position = {20, 20};
             panel.width = 124;
             panel.height = 124;  // 120 inside the stroke
             const auto inside = ui.add(kelvane_ui::make_canvas(), ui.add(std::move(panel)));
             const float scroll = 37.5f * 12.0f;
             for (int i = 0; i < 200; ++i) {
                 const std::uint8_t shade = i % 2 == 0 ? 90 : 140;
                 Widget row =
                     make_border(solid(shade, std::uint8_t(shade / 2), 40), solid(0, 0, 0, 0), Thickness{});
                 row.desired_position = {4, 12.0f * float(i) - scroll};
                 row.width = 140;  // wider than the panel: cut at its right side
                 row.height = 12;
                 const auto r = ui.add(std::move(row), inside);
                 ui.add(text_at(mono, 10, "row " + std::to_string(i), {2, 0}, Color{240, 240, 240, 255}), r);
             }
         },
         make_rect(20, 20, 124, 124)},
    };
}

class UiToolkitGl : public testing::BuiltInGlTest {};

TEST_F(UiToolkitGl, WidgetsMatchTheirGoldenPictures) {
    if (!server) GTEST_SKIP();
    auto allocator = cache::UniformMemoryAllocator::for_capabilities(server->capabilities());
    auto ui_renderer = UiRenderer::create(*server);
    ASSERT_TRUE(ui_renderer.has_value()) << ui_renderer.error();
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::ShaderCache shaders;
    for (const Picture& picture : pictures()) {
        SCOPED_TRACE(picture.name);
        const glm::vec2 size(picture.size);
        UserInterface ui(size);
        picture.build(ui);
        ui.update(size, 0);
        UiDrawList list;
        ui.paint(list);

        auto target = server->create_frame_buffer(
            kg::Attachment{kg::AttachmentKind::DepthStencil,
                           *server->create_2d_render_target("Depth", kg::PixelKind::D24S8, picture.size.x,
                                                            picture.size.y),
                           0, std::nullopt},
            {kg::Attachment{kg::AttachmentKind::Color,
                            *server->create_2d_render_target("Color", kg::PixelKind::RGBA8, picture.size.x,
                                                             picture.size.y),
                            0, std::nullopt}});
        ASSERT_TRUE(target.has_value());
        const Viewport viewport{{0, 0}, picture.size};
        (*target)->clear(viewport, Color{70, 90, 120, 255}, 1.0f, 0);
        allocator.clear();
        uniforms->reset();
        const auto stats =
            ui_renderer->render(UiRenderInput{*server, *target, list, *resources, textures, *uniforms,
                                              shaders, allocator, manager, viewport, size});
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_GT(stats->draw_calls, 0u);
        const auto pixels = *(*target)->read_pixels(kg::ReadTarget::color(0));
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
            picture.name, pixels, std::size_t(picture.size.x), std::size_t(picture.size.y)));
        if (picture.drawn_only_inside) {
            const kelvane_ui::UiRect& inside = *picture.drawn_only_inside;
            int touched = 0;
            for (int y = 0; y < picture.size.y; ++y) {
                for (int x = 0; x < picture.size.x; ++x) {
                    const bool within =
                        float(x) >= inside.position.x && float(x) < inside.position.x + inside.size.x &&
                        float(y) >= inside.position.y && float(y) < inside.position.y + inside.size.y;
                    if (within) continue;
                    // Rows of the read-back run from the bottom.
                    const std::size_t i = 4 * std::size_t((picture.size.y - 1 - y) * picture.size.x + x);
                    const bool cleared = pixels[i] == 70 && pixels[i + 1] == 90 && pixels[i + 2] == 120;
                    touched += cleared ? 0 : 1;
                }
            }
            EXPECT_EQ(touched, 0) << "pixels drawn outside the panel";
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
