// Built by the compile check of client/tests/sinks_compile/CMakeLists.txt:
// each SINK_CASE hands a sink of the screen a text of its own kind. Case 0
// hands each the cut of a std::string and must compile; every other case
// hands one of them the std::string itself and must not.
#include <string>

#include "client/hud/hud.hpp"
#include "client/menu/look.hpp"
#include "client/session/notices.hpp"
#include "common/own_text.hpp"
#include "common/shown_text.hpp"

void sinks_take_own_text(client::hud::Hud& hud, client::hud::UserInterface& ui, client::menu::Page& page,
                         client::session::Notices& notices, const std::string& outside) {
    const common::ShownText shown = common::ShownText::cut(outside);
#if SINK_CASE == 0
    hud.set(ui, "notice", shown);
    page.field("Driver", shown);
    notices.show(common::OwnText::format("Record ghost   {}", shown), 0.0, 5.0);
#elif SINK_CASE == 1
    hud.set(ui, "notice", outside);
#elif SINK_CASE == 2
    page.field("Driver", outside);
#elif SINK_CASE == 3
    notices.show(outside, 0.0, 5.0);
#elif SINK_CASE == 4
    // Nor through a format: its arguments are numbers, own or shown texts.
    notices.show(common::OwnText::format("Record ghost   {}", outside), 0.0, 5.0);
#endif
    (void)hud;
    (void)ui;
    (void)page;
    (void)notices;
    (void)shown;
}
