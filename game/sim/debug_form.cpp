#include "game/sim/debug_form.hpp"

namespace game::sim {

DebugForm& DebugForm::record(std::string_view name) {
    out_ += name;
    out_ += " {";
    open_.push_back({Kind::record});
    return *this;
}

DebugForm& DebugForm::end() {
    close('}');
    return *this;
}

DebugForm& DebugForm::field_text(std::string_view name, std::string_view text) {
    begin_item();
    out_ += name;
    out_ += ": ";
    out_ += text;
    return *this;
}

DebugForm& DebugForm::tuple(std::string_view name) {
    out_ += name;
    out_ += '(';
    open_.push_back({Kind::tuple});
    return *this;
}

DebugForm& DebugForm::end_tuple() {
    close(')');
    return *this;
}

DebugForm& DebugForm::list() {
    out_ += '[';
    open_.push_back({Kind::list});
    return *this;
}

DebugForm& DebugForm::end_list() {
    close(']');
    return *this;
}

DebugForm& DebugForm::raw(std::string_view text) {
    out_ += text;
    return *this;
}

void DebugForm::newline() {
    out_ += '\n';
    out_.append(open_.size() * 4, ' ');
}

void DebugForm::begin_item() {
    Open& top = open_.back();
    if (multiline_) {
        if (top.items > 0) out_ += ',';
        newline();
    } else if (top.items > 0) {
        out_ += ", ";
    } else if (top.kind == Kind::record) {
        out_ += ' ';
    }
    ++top.items;
}

// One line: "Name { a: 1 }", "(a, b)", "[a, b]", an empty record "Name".
// Multi-line: every item on its own line with a trailing comma.
void DebugForm::close(char closing) {
    const Open top = open_.back();
    open_.pop_back();
    if (top.items == 0) {
        if (top.kind == Kind::record) {
            out_.resize(out_.size() - 2);  // drop " {"
            return;
        }
        out_ += closing;
        return;
    }
    if (multiline_) {
        out_ += ',';
        newline();
    } else if (top.kind == Kind::record) {
        out_ += ' ';
    }
    out_ += closing;
}

void debug_fields(DebugForm& f, Fixed v) {
    f.raw(v.debug());
}

void debug_fields(DebugForm& f, bool v) {
    f.raw(v ? "true" : "false");
}

void debug_fields(DebugForm& f, Vec3 v) {
    f.record("Vec3").field("x", v.x).field("y", v.y).field("z", v.z).end();
}

void debug_fields(DebugForm& f, Quat v) {
    f.record("Quat").field("x", v.x).field("y", v.y).field("z", v.z).field("w", v.w).end();
}

}  // namespace game::sim
