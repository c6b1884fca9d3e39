#include "kelvane-impl/script/script.hpp"

namespace kelvane_impl::script {

engine::GameResult ScriptTrait::on_init(ScriptCallContext&) {
    return {};
}
engine::GameResult ScriptTrait::on_start(ScriptCallContext&) {
    return {};
}
engine::GameResult ScriptTrait::on_deinit(ScriptDeinitCallContext&) {
    return {};
}
engine::GameResult ScriptTrait::on_os_event(const engine::OsEvent&, ScriptCallContext&) {
    return {};
}
engine::GameResult ScriptTrait::on_update(ScriptCallContext&) {
    return {};
}
engine::GameResult ScriptTrait::on_message(ScriptMessagePayload&, ScriptMessageCallContext&) {
    return {};
}

std::string Script::debug() const {
    std::string out = "Script { instance: ";
    out += instance_->debug();
    out += ", initialized: ";
    out += initialized ? "true" : "false";
    out += ", started: ";
    out += started ? "true" : "false";
    out += " }";
    return out;
}

}  // namespace kelvane_impl::script
