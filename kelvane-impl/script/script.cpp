#include "kelvane-impl/script/script.hpp"

namespace kelvane_impl::script {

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
