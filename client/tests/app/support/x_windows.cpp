#include "client/tests/app/support/x_windows.hpp"

#include <cstdlib>
#include <memory>
#include <string>

namespace client::testing {

std::vector<std::uint32_t> game_windows(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), &std::free);
    std::vector<std::uint32_t> found;
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr),
            &std::free);
        if (!reply) continue;
        const std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               std::size_t(xcb_get_property_value_length(reply.get())));
        if (text.starts_with(std::string("velarkin\0", 9))) found.push_back(children[i]);
    }
    return found;
}

std::optional<WindowGeometry> window_geometry(xcb_connection_t* c, std::uint32_t window) {
    const auto reply = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!reply) return std::nullopt;
    return WindowGeometry{reply->x, reply->y, reply->width, reply->height};
}

}  // namespace client::testing
