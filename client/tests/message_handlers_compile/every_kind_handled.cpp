// Built by the compile check of client/tests/message_handlers_compile/CMakeLists.txt:
// each MESSAGE_CASE visits `handle_message`'s own handlers with a
// message variant. Case 0 is the wire's variant and must compile; the other
// cases add one kind to it and must not.
#include <variant>

#include "client/app/server_message_handlers.hpp"
#include "game/wire/messages/server_message.hpp"

namespace message_handlers_compile {

using SM = game::wire::messages::ServerMessage;

template <class Variant, class Kind>
struct WithKind;
template <class... Kinds, class Kind>
struct WithKind<std::variant<Kinds...>, Kind> {
    using type = std::variant<Kinds..., Kind>;
};

#if MESSAGE_CASE == 1
// A kind the wire gained, which no one has given a handler.
struct LapCount {
    unsigned laps = 0;
};
using Message = WithKind<SM::Variant, LapCount>::type;
#elif MESSAGE_CASE == 2
// A kind built on another: it is not the chat's to handle.
struct TeamChat : SM::Chat {};
using Message = WithKind<SM::Variant, TeamChat>::type;
#else
using Message = SM::Variant;
#endif

}  // namespace message_handlers_compile

void every_kind_handled(const client::app::ServerMessageHandlers& handlers,
                        message_handlers_compile::Message& message) {
    client::app::visit_message(handlers, message);
}
