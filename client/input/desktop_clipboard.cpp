#include "client/input/desktop_clipboard.hpp"

#include <string>

#include <SDL.h>

namespace client::input {
namespace {

class SdlClipboard final : public kelvane_ui::Clipboard {
public:
    std::expected<void, std::string> set_text(std::string_view text) override {
        const std::string copy(text);  // SDL reads up to the first zero byte
        if (SDL_SetClipboardText(copy.c_str()) != 0) return std::unexpected(std::string(SDL_GetError()));
        return {};
    }
};

}  // namespace

std::unique_ptr<kelvane_ui::Clipboard> desktop_clipboard() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    return std::make_unique<SdlClipboard>();
}

}  // namespace client::input
