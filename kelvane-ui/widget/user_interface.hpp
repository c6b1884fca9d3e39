#pragma once
// A user interface: the widget tree under one root canvas the size of the
// screen, the queue of messages to widgets and of messages from them, the
// layout (a measure pass and an arrange pass that only visit what changed),
// painting into drawing data, read-back of what was laid out, and input.
//
// Messages to widgets take effect when the interface next polls or updates,
// so read-back shows the previous state until then. Layout visits only
// widgets whose content, size or place changed since the last pass, and a
// message that sets the value a widget already holds changes nothing: an
// unchanged frame lays out nothing at all.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-ui/draw/command.hpp"
#include "kelvane-ui/widget/input.hpp"
#include "kelvane-ui/widget/message.hpp"
#include "kelvane-ui/widget/widget.hpp"

namespace kelvane_graph {
template <class Node>
class NodeConstructorContainer;
}  // namespace kelvane_graph

namespace kelvane_ui {

using WidgetConstructorContainer = kelvane_graph::NodeConstructorContainer<Widget>;

// The desktop's clipboard, when the platform offers one.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::expected<void, std::string> set_text(std::string_view text) = 0;
};

namespace clipboard_outcome {
struct NoClipboard {};
struct Failed {
    std::string error;
};
struct Done {};
}  // namespace clipboard_outcome
using ClipboardOutcome =
    std::variant<clipboard_outcome::NoClipboard, clipboard_outcome::Failed, clipboard_outcome::Done>;

// How much work the layout did, summed over the interface's life.
struct LayoutStatistics {
    std::uint64_t measures = 0;      // widgets measured
    std::uint64_t arranges = 0;      // widgets arranged
    std::uint64_t text_layouts = 0;  // texts shaped and placed
};

struct PaintStatistics {
    std::uint32_t widgets = 0;   // widgets painted in the last paint
    std::uint32_t commands = 0;  // commands they made
};

class UserInterface {
public:
    explicit UserInterface(glm::vec2 screen_size);

    WidgetHandle root() const { return root_; }
    glm::vec2 screen_size() const { return screen_size_; }

    // Adds the widget as the last child of `parent` (drawn over its
    // siblings); the none handle means the root.
    WidgetHandle add(Widget widget, WidgetHandle parent = {});
    // A button showing `text` in the font.
    WidgetHandle add_button(Widget base, FontResource font, float font_size, std::string_view text,
                            WidgetHandle parent = {});
    // A scroll bar over [minimum, maximum] with its two step buttons ("<",
    // ">") of the given width, in the font.
    WidgetHandle add_scroll_bar(Widget base, const widget_kind::ScrollBar& values, FontResource font,
                                float font_size, WidgetHandle parent = {});
    // Takes the widget and everything under it out of the tree.
    void remove(WidgetHandle widget);

    // Queues a message to a widget.
    void send(WidgetHandle widget, ToWidget message);
    // Takes the queued messages, lays out what changed and hands out the
    // next message from a widget.
    std::optional<UiMessage> poll_message();
    // Takes the queued messages and lays out for the screen size.
    void update(glm::vec2 screen_size, float dt);
    // Lays out for the screen size, taking no messages.
    void update_layout(glm::vec2 screen_size);

    // Input. Returns whether a widget used the event.
    bool process_os_event(const OsEvent& event);
    glm::vec2 cursor_position() const { return cursor_; }
    const os_event::KeyboardModifiers& keyboard_modifiers() const { return modifiers_; }
    // The topmost visible widget under a screen point, within its clip;
    // none over nothing.
    WidgetHandle pick(glm::vec2 point) const;

    // Paints every visible widget into the list (emptied first). A widget's
    // commands are clipped to the bounds of the widgets it sits in, so a
    // scrolled list shows nothing outside its panel.
    void paint(UiDrawList& list);

    // Read-back.
    const Widget* try_get(WidgetHandle widget) const;
    // The laid-out text of a text widget (or of a button's text).
    const FormattedText* formatted_text(WidgetHandle widget) const;
    // The box on the screen around the widget's laid-out rectangle.
    UiRect screen_bounds(WidgetHandle widget) const;
    bool is_visible_in_hierarchy(WidgetHandle widget) const;

    void set_clipboard(std::unique_ptr<Clipboard> clipboard) { clipboard_ = std::move(clipboard); }
    bool has_clipboard() const { return clipboard_ != nullptr; }
    ClipboardOutcome copy_to_clipboard(std::string_view text);

    // The material every widget draws with unless an image names its own.
    kelvane_material::MaterialResource widget_material;

    // The widget tree, root and screen size, in the toolkit's visitor form
    // (region `name`). A tree read back is checked whole before it replaces
    // this one: every child names a live widget whose parent it is, every
    // widget hangs under the root exactly once, no deeper than
    // `deepest_tree`, and a button's text or a scroll bar's parts are its
    // children; a tree that breaks any of these is refused and nothing
    // changes.
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
    static constexpr std::size_t deepest_tree = 128;
    // A copy of the tree (widgets, root, screen size, material), without
    // queued messages, input state or clipboard.
    UserInterface clone_tree() const;

    // Kinds from outside the toolkit (custom.hpp) whose code is about to
    // go: every widget of a kind in `leaving` gives up its object and keeps
    // the object's saved data; the number of widgets that did.
    std::size_t detach_kinds(std::span<const kelvane_core::uuid::Uuid> leaving);
    // Every detached widget whose kind the registry knows gets a fresh
    // object with its saved data read back (the kind's default when the
    // data does not read); the others stay detached. The number attached.
    std::size_t attach_kinds(const std::shared_ptr<WidgetConstructorContainer>& constructors);

    const LayoutStatistics& layout_statistics() const { return layout_statistics_; }
    const PaintStatistics& paint_statistics() const { return paint_statistics_; }

private:
    std::expected<void, std::string> check_tree() const;
    void apply(WidgetHandle handle, ToWidget& message);
    void invalidate_measure(WidgetHandle handle);
    void invalidate_arrange(WidgetHandle handle);
    void measure(WidgetHandle handle, glm::vec2 available);
    glm::vec2 measure_content(WidgetHandle handle, glm::vec2 available);
    void arrange(WidgetHandle handle, const UiRect& slot, const glm::mat3& parent_visual, bool parent_moved);
    void arrange_content(WidgetHandle handle, bool moved);
    // Every command of a widget is clipped to its clip: the screen for the
    // root, and for the widgets under a widget its own bounds on the screen
    // cut by its clip (a canvas hands its clip on unchanged).
    void paint_widget(WidgetHandle handle, UiDrawList& list, float parent_opacity, const UiRect& clip);
    static UiRect child_clip(const Widget& w, const UiRect& clip);
    void press(WidgetHandle target);
    void release(WidgetHandle target);
    WidgetHandle enclosing_button(WidgetHandle handle) const;
    bool is_enabled_in_hierarchy(WidgetHandle handle) const;

    kelvane_core::pool::Pool<Widget> widgets_;
    WidgetHandle root_;
    glm::vec2 screen_size_;
    std::deque<std::pair<WidgetHandle, ToWidget>> incoming_;
    std::deque<UiMessage> outgoing_;
    glm::vec2 cursor_{0.0f};
    os_event::KeyboardModifiers modifiers_;
    WidgetHandle pressed_;
    std::unique_ptr<Clipboard> clipboard_;
    LayoutStatistics layout_statistics_;
    PaintStatistics paint_statistics_;
};

}  // namespace kelvane_ui
