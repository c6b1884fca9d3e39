#pragma once
// The field-by-field debug text of the simulation's records, as the failure
// messages and the car's sanity report embed it. Two layouts:
//
//   one line:   WheelState { omega: 1.000000, tire: TireState { kappa: 0.000000, alpha: 0.000000 } }
//   multi-line: WheelState {
//                   omega: 1.000000,
//                   tire: TireState {
//                       kappa: 0.000000,
//                       ...
//                   },
//               }
//
// Numbers print with six decimals, flags as true/false, lists as [a, b],
// optional values as None or Some(…), enumerations by their variant name.
// A record type gains its form by one overload of `debug_fields`:
//
//     void debug_fields(DebugForm& f, const TireState& s) {
//         f.record("TireState").field("kappa", s.kappa).field("alpha", s.alpha).end();
//     }

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim {

class DebugForm {
public:
    explicit DebugForm(bool multiline) : multiline_(multiline) {}

    // Opens a record; fields follow, `end` closes it.
    DebugForm& record(std::string_view name);
    template <class T>
    DebugForm& field(std::string_view name, const T& value);
    DebugForm& end();
    // A field whose value is text written as it stands (a variant name).
    DebugForm& field_text(std::string_view name, std::string_view text);

    // Opens a tuple-like value: "Name(" items ")" (a bare "(" when the name is
    // empty); `item` adds one, `end_tuple` closes it.
    DebugForm& tuple(std::string_view name);
    template <class T>
    DebugForm& item(const T& value);
    DebugForm& end_tuple();

    // Opens a list; `item` adds one element, `end_list` closes it.
    DebugForm& list();
    DebugForm& end_list();

    // Text written as it stands (a variant name, a number).
    DebugForm& raw(std::string_view text);

    std::string take() && { return std::move(out_); }

private:
    enum class Kind { record, tuple, list };
    struct Open {
        Kind kind;
        int items = 0;
    };

    void begin_item();
    void close(char closing);
    void newline();

    bool multiline_;
    std::string out_;
    std::vector<Open> open_;
};

// The forms of the plain values.
void debug_fields(DebugForm& f, Fixed v);
void debug_fields(DebugForm& f, bool v);
void debug_fields(DebugForm& f, Vec3 v);
void debug_fields(DebugForm& f, Quat v);
template <std::integral I>
requires(!std::same_as<I, bool>) void debug_fields(DebugForm& f, I v) {
    f.raw(std::to_string(v));
}

template <class T, std::size_t N>
void debug_fields(DebugForm& f, const std::array<T, N>& values) {
    f.list();
    for (const T& v : values) f.item(v);
    f.end_list();
}

template <class T>
void debug_fields(DebugForm& f, const std::vector<T>& values) {
    f.list();
    for (const T& v : values) f.item(v);
    f.end_list();
}

template <class T>
void debug_fields(DebugForm& f, const std::optional<T>& value) {
    if (!value) {
        f.raw("None");
        return;
    }
    f.tuple("Some").item(*value).end_tuple();
}

template <class A, class B>
void debug_fields(DebugForm& f, const std::pair<A, B>& value) {
    f.tuple("").item(value.first).item(value.second).end_tuple();
}

template <class T>
DebugForm& DebugForm::field(std::string_view name, const T& value) {
    begin_item();
    out_ += name;
    out_ += ": ";
    debug_fields(*this, value);
    return *this;
}

template <class T>
DebugForm& DebugForm::item(const T& value) {
    begin_item();
    debug_fields(*this, value);
    return *this;
}

// The one-line form of a value.
template <class T>
std::string debug_text(const T& value) {
    DebugForm f(false);
    debug_fields(f, value);
    return std::move(f).take();
}

// The multi-line form of a value.
template <class T>
std::string debug_text_pretty(const T& value) {
    DebugForm f(true);
    debug_fields(f, value);
    return std::move(f).take();
}

}  // namespace game::sim
