// Built outside the unity units: SDL's window-system header brings Xlib's
// macros (None, Status, Bool) with it.
#include "client/app/window_hints.hpp"

#include <xcb/xcb.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>

namespace client::app::window_hints {

namespace {

std::string connection_failure(int code, const std::optional<std::string>& display) {
    const char* named = display ? display->c_str() : std::getenv("DISPLAY");
    const std::string where = named != nullptr && *named != '\0' ? fmt::format("display {}", named)
                                                                 : std::string("no display named");
    switch (code) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return fmt::format("the X display name does not parse ({})", where);
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return fmt::format("the X server has no such screen ({})", where);
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return fmt::format("there was no memory for the X connection ({})", where);
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return fmt::format("the X server lacks an extension the connection needs ({})", where);
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return fmt::format("a request was longer than the X server takes ({})", where);
        default:
            return fmt::format("the X server cannot be reached on {} (connection error {})", where, code);
    }
}

std::string error_name(std::uint8_t code) {
    switch (code) {
        case 2:
            return "BadValue";
        case 3:
            return "BadWindow";
        case 5:
            return "BadAtom";
        case 10:
            return "BadAccess";
        case 11:
            return "BadAlloc";
        case 16:
            return "BadLength";
        default:
            return "error";
    }
}

std::string reply_error(const xcb_generic_error_t& error) {
    return fmt::format("X11 error {} (code {}) in request {}, value 0x{:08x}", error_name(error.error_code),
                       error.error_code, error.major_code, error.resource_id);
}

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

}  // namespace

std::optional<std::uint32_t> x11_window(void* sdl_window) {
    if (sdl_window == nullptr) return std::nullopt;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) != SDL_TRUE) return std::nullopt;
    if (info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    return static_cast<std::uint32_t>(info.info.x11.window);
}

std::expected<void, HintError> set_cardinal(const std::optional<std::string>& display, std::uint32_t window,
                                            std::string_view atom, std::uint32_t value) {
    // xcb_connect always gives a connection, a failed one included, and it
    // must be disconnected either way.
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(display ? display->c_str() : nullptr, nullptr));
    if (const int code = xcb_connection_has_error(connection.get()); code != 0)
        return std::unexpected(HintError{HintStep::Connect, connection_failure(code, display)});

    const xcb_intern_atom_cookie_t asked =
        xcb_intern_atom(connection.get(), 0, static_cast<std::uint16_t>(atom.size()), atom.data());
    xcb_generic_error_t* refused = nullptr;
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> named(
        xcb_intern_atom_reply(connection.get(), asked, &refused), &std::free);
    if (refused != nullptr) {
        const std::string text = reply_error(*refused);
        std::free(refused);
        return std::unexpected(HintError{HintStep::Intern, text});
    }
    if (!named)
        return std::unexpected(HintError{
            HintStep::Intern, connection_failure(xcb_connection_has_error(connection.get()), display)});

    const xcb_void_cookie_t changed = xcb_change_property_checked(
        connection.get(), XCB_PROP_MODE_REPLACE, window, named->atom, XCB_ATOM_CARDINAL, 32, 1, &value);
    if (xcb_generic_error_t* error = xcb_request_check(connection.get(), changed)) {
        const std::string text = reply_error(*error);
        std::free(error);
        return std::unexpected(HintError{HintStep::Change, text});
    }
    if (xcb_flush(connection.get()) <= 0)
        return std::unexpected(HintError{
            HintStep::Flush, connection_failure(xcb_connection_has_error(connection.get()), display)});
    return {};
}

std::string unfocused_failure(const HintError& error) {
    switch (error.step) {
        case HintStep::Connect:
            return fmt::format("the background window cannot reach the X server: {}", error.text);
        case HintStep::Intern:
            return fmt::format("the X server did not name _NET_WM_USER_TIME: {}", error.text);
        case HintStep::Change:
            return fmt::format("the background window could not ask not to be focused: {}", error.text);
        case HintStep::Flush:
            break;
    }
    return "flush the X connection";
}

std::string compositing_warning(const HintError& error) {
    return fmt::format(
        "the window could not ask the desktop to keep compositing it, so a desktop screenshot may come out "
        "black: {}",
        error.text);
}

}  // namespace client::app::window_hints
