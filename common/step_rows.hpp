#pragma once
// A step as a table of rows. Each row names its duty; the records the duty
// takes are its own parameters, found among the step's records by their
// types. The step gathers its records once and runs the rows top to bottom:
//
//   constexpr auto TICK_ROWS = common::steps::rows(
//       row<&tuning::mark_tuned>,     // void mark_tuned(TuningRecords&, OwnRun&)
//       gate<&session::on_a_track>,   // hands the rows after it a `TrackOfTick`
//       row<&session::room_lets_drive>,
//       ...);
//   common::steps::run(TICK_ROWS, common::steps::Records{tuning, own_run, slot, room});
//
// The compiler holds the table to what it says:
// - every record a row's duty takes (`const Hud&` or `Hud&` takes the
//   record `Hud`) must have been gathered, or established by a gate above
//   it: a row moved above its gate does not compile;
// - a duty takes each record once (a `const Hud&` beside a `Hud&` would
//   read a record it writes as if it held still);
// - a gate's duty answers a pointer or an optional; an empty answer ends
//   the step, a full one hands the rows after it what it points to or
//   holds, and a gate answering a bundle (`Records<...>`) hands on each of
//   its records.
// A row's duty answers nothing (the step goes on) or `Goes` (`Goes::ends`
// ends the step there). A nested `rows(...)` runs in its place with the
// records as they stand; its end ends only the nested rows.
//
// A `carry<List>` entry, `List` a `DutyList<Queue, Over, &duty...>`,
// carries out the asks the step's record `Queue` holds, in their order,
// each by the one duty whose first parameter is its kind (the rest are the
// duty's records, found in the set `Over`, made of the step's records where
// the entry stands); an ask a duty raises is carried out before those that
// waited behind it. A kind of ask with no duty, or with two, does not
// compile. The carrying is made once for `Over`, wherever in whichever
// step the entry stands.
//
// A record is any type; a plain value a duty takes (the step's length, the
// clock's rate) comes as a small record of its own, so that a duty names it
// like any other.
//
// A duty that carries out work of several components (leaving a track
// closes the tuning panel, ends the session, lets the controls go) takes
// that work's records as one bundle, a `Records<...>` of its own:
//
//   using Leaving = common::steps::Records<TuningRecords, SessionSlot, InputRecords>;
//   void leave(const Leaving& records);
//
// A bigger set of records converts to a bundle it holds every record of,
// and a duty that takes a bundle its step did not gather gets it made from
// the step's records where the row stands (so a bundle needing what a gate
// establishes cannot be taken above the gate either). So does a record that
// says it is made of the step's records (`MadeOfTheStep`, below): one
// record of something the step holds whole, made afresh at each row.
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace common::steps {

// Whether a step goes on after a duty.
enum class Goes : bool { ends = false, on = true };

template <auto Duty>
struct Row {};
template <auto Duty>
struct Gate {};
template <class List>
struct Carry {};

// The duties that carry out the asks of `Queue` over the records `Over`,
// one per kind; a step names its list as a type of its own
// (`struct Carried : DutyList<Asked, Over, &leave, &solo> {};`), so that
// the carrying is one function per kind of ask and its tables' names stay short.
template <class Queue, class Over, auto... Duties>
struct DutyList;
template <class... Entries>
struct Rows {
    std::tuple<Entries...> entries;
};

// A row: duty `Duty`, taking the records it names.
template <auto Duty>
inline constexpr Row<Duty> row{};
// A gate: duty `Duty`, taking the records it names and establishing what
// the rows after it take.
template <auto Duty>
inline constexpr Gate<Duty> gate{};

// The asks carried out, each kind by its duty in `List`.
template <class List>
inline constexpr Carry<List> carry{};

// A step's table, its rows in order.
template <class... Entries>
constexpr Rows<Entries...> rows(Entries... entries) {
    return Rows<Entries...>{std::tuple<Entries...>{entries...}};
}

// The records a step holds: one reference per type, gathered once.
template <class... Held>
class Records {
public:
    explicit Records(Held&... held) : held_(held...) {}

    // The records of `bigger` this set names; `bigger` must hold each.
    template <class... More>
        requires(!std::is_same_v<Records<More...>, Records<Held...>>)
    Records(const Records<More...>& bigger)  // NOLINT(google-explicit-constructor): a bundle is taken from any set holding it
        : held_(bigger.template get<Held>()...) {}

    template <class R>
    static constexpr bool holds = (std::is_same_v<R, Held> || ...);

    template <class R>
    R& get() const {
        static_assert(holds<R>, "a row takes a record its step did not gather and no gate above it established");
        return std::get<R&>(held_);
    }

    // These records and `more`, for the rows after a gate.
    template <class R>
    Records<Held..., R> with(R& more) const {
        static_assert(!holds<R>, "a gate establishes a record its step holds already");
        return std::apply([&more](Held&... held) { return Records<Held..., R>(held..., more); }, held_);
    }
    // These records and every record of `more`.
    template <class... More>
    Records<Held..., More...> with_all(const Records<More...>& more) const {
        static_assert((!holds<More> && ...), "a gate establishes a record its step holds already");
        return std::apply([&more](Held&... held) { return Records<Held..., More...>(held..., more.template get<More>()...); },
                          held_);
    }

private:
    std::tuple<Held&...> held_;
};

template <class... Held>
Records(Held&...) -> Records<Held...>;

namespace detail {

template <class Set, class... More>
struct Add;
template <class... Held>
struct Add<Records<Held...>> {
    using type = Records<Held...>;
};
template <class... Held, class R, class... More>
struct Add<Records<Held...>, R, More...> {
    using type = typename Add<
        std::conditional_t<(std::is_same_v<R, Held> || ...), Records<Held...>, Records<Held..., R>>, More...>::type;
};
template <class Set, class Other>
struct AddSet;
template <class Set, class... More>
struct AddSet<Set, Records<More...>> {
    using type = typename Add<Set, More...>::type;
};
template <class... Sets>
struct Join {
    using type = Records<>;
};
template <class... Held, class... Sets>
struct Join<Records<Held...>, Sets...> {
    using type = typename AddSet<Records<Held...>, typename Join<Sets...>::type>::type;
};

}  // namespace detail

// The bundle of every record of `Sets`, each once, in their order.
template <class... Sets>
using Joined = typename detail::Join<Sets...>::type;

namespace detail {

template <class F>
struct DutyOf;
template <class R, class... A>
struct DutyOf<R (*)(A...)> {
    using Answer = R;
    using Params = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class... A>
struct DutyOf<R (*)(A...) noexcept> : DutyOf<R (*)(A...)> {};

template <class... Takes>
inline constexpr bool each_once = true;
template <class First, class... Rest>
inline constexpr bool each_once<First, Rest...> = (!std::is_same_v<First, Rest> && ...) && each_once<Rest...>;

template <class T>
inline constexpr bool is_bundle = false;
template <class... Held>
inline constexpr bool is_bundle<Records<Held...>> = true;

// A record a row makes of its step's records where it stands rather than
// one the step gathered (a record of the session made of the session's
// slot, say): it says so with `using MadeOfTheStep = void;` and a
// constructor from the step's records.
template <class R>
concept MadeOfTheStep = requires { typename R::MadeOfTheStep; };

// What a row takes of `set`: a record it holds, or a bundle or a record made of them.
template <class R, class Set>
decltype(auto) take(const Set& set) {
    if constexpr ((is_bundle<R> || MadeOfTheStep<R>) && !Set::template holds<R>) {
        return R(set);
    } else {
        return set.template get<R>();
    }
}

// The duty called with the records it takes, found in `set` by their types.
template <auto Duty, class Set, class... Takes>
decltype(auto) call_with(const Set& set, std::tuple<Takes...>*) {
    static_assert(each_once<Takes...>, "a duty takes each record once");
    return Duty(take<Takes>(set)...);
}
template <auto Duty, class Set>
decltype(auto) call(const Set& set) {
    return call_with<Duty>(set, static_cast<typename DutyOf<decltype(Duty)>::Params*>(nullptr));
}

// The records after a gate: one more, or each of a bundle's.
template <class Set, class Value>
auto established(const Set& set, Value& value) {
    if constexpr (is_bundle<Value>) {
        return set.with_all(value);
    } else {
        return set.with(value);
    }
}

template <class T>
struct Established;
template <class T>
struct Established<T*> {
    using type = T;
};
template <class T>
struct Established<std::optional<T>> {
    using type = T;
};

template <class Set, class... Entries>
Goes run_entries(const Set& set, const std::tuple<Entries...>& entries);

template <std::size_t I, class Set, class... Entries>
Goes run_from(const Set& set, const std::tuple<Entries...>& entries);

template <std::size_t I, class Set, class Tuple, auto Duty>
Goes run_one(const Set& set, const Tuple& entries, Row<Duty>) {
    using Answer = typename DutyOf<decltype(Duty)>::Answer;
    static_assert(std::is_void_v<Answer> || std::is_same_v<Answer, Goes>,
                  "a row's duty answers nothing or whether its step goes on");
    if constexpr (std::is_void_v<Answer>) {
        call<Duty>(set);
    } else {
        if (call<Duty>(set) == Goes::ends) return Goes::ends;
    }
    return run_from<I + 1>(set, entries);
}

template <std::size_t I, class Set, class Tuple, auto Duty>
Goes run_one(const Set& set, const Tuple& entries, Gate<Duty>) {
    using Answer = typename DutyOf<decltype(Duty)>::Answer;
    using Value = typename Established<Answer>::type;  // a gate answers a pointer or an optional
    Answer got = call<Duty>(set);
    if (!got) return Goes::ends;
    Value& value = *got;
    return run_from<I + 1>(established(set, value), entries);
}

template <class Params>
struct FirstOf;
template <class First, class... Rest>
struct FirstOf<std::tuple<First, Rest...>> {
    using type = First;
};
template <auto Duty>
using KindOf = typename FirstOf<typename DutyOf<decltype(Duty)>::Params>::type;

template <class Kind, auto... Duties>
inline constexpr std::size_t duties_of = ((std::is_same_v<Kind, KindOf<Duties>> ? 1 : 0) + ... + 0);

template <class Variant, class List>
struct EachKindCarried;
template <class... Kinds, class Queue, class Over, auto... Duties>
struct EachKindCarried<std::variant<Kinds...>, DutyList<Queue, Over, Duties...>> {
    static constexpr bool value = ((duties_of<Kinds, Duties...> == 1) && ...) && sizeof...(Kinds) == sizeof...(Duties);
};

// Where in `Duties` the duty of `Kind` stands.
template <class Kind, auto... Duties>
constexpr std::size_t duty_of() {
    constexpr bool matches[] = {std::is_same_v<Kind, KindOf<Duties>>...};
    std::size_t i = 0;
    while (i < sizeof...(Duties) && !matches[i]) ++i;
    return i;
}

template <auto Duty, class Set, class Kind, class First, class... Rest>
void carry_with(const Set& set, Kind& kind, std::tuple<First, Rest...>*) {
    static_assert(each_once<Rest...>, "a duty takes each record once");
    static_assert(std::is_void_v<typename DutyOf<decltype(Duty)>::Answer>, "an ask's duty answers nothing");
    Duty(std::move(kind), take<Rest>(set)...);
}

template <class List, class Kind, class Over>
void carry_one(const Over& over, Kind& kind) {
    constexpr std::size_t at = List::template index<Kind>;
    if constexpr (at < std::tuple_size_v<std::remove_const_t<decltype(List::duties)>>) {
        constexpr auto duty = std::get<at>(List::duties);
        carry_with<duty>(over, kind, static_cast<typename DutyOf<std::remove_const_t<decltype(duty)>>::Params*>(nullptr));
    }
}

template <class Queue, class Over, class List>
void carry_all(const Over& over) {
    static_assert(EachKindCarried<typename Queue::Ask, typename List::Listed>::value,
                  "every kind of ask is carried out by exactly one duty");
    Queue& queue = over.template get<Queue>();
    while (std::optional<typename Queue::Ask> ask = queue.take())
        std::visit([&over]<class Kind>(Kind& kind) { carry_one<List, Kind>(over, kind); }, *ask);
}

template <std::size_t I, class Set, class Tuple, class List>
Goes run_one(const Set& set, const Tuple& entries, Carry<List>) {
    using Queue = typename List::Queue;
    using Over = typename List::Over;
    if constexpr (std::is_same_v<Set, Over>) {
        carry_all<Queue, Over, List>(set);
    } else {
        carry_all<Queue, Over, List>(Over(set));
    }
    return run_from<I + 1>(set, entries);
}

template <std::size_t I, class Set, class Tuple, class... Nested>
Goes run_one(const Set& set, const Tuple& entries, const Rows<Nested...>& nested) {
    run_entries(set, nested.entries);
    return run_from<I + 1>(set, entries);
}

template <std::size_t I, class Set, class... Entries>
Goes run_from(const Set& set, const std::tuple<Entries...>& entries) {
    if constexpr (I == sizeof...(Entries)) {
        return Goes::on;
    } else {
        return run_one<I>(set, entries, std::get<I>(entries));
    }
}

template <class Set, class... Entries>
Goes run_entries(const Set& set, const std::tuple<Entries...>& entries) {
    return run_from<0>(set, entries);
}

}  // namespace detail

template <class QueueOf, class OverOf, auto... Duties>
struct DutyList {
    using Queue = QueueOf;
    using Over = OverOf;
    using Listed = DutyList;
    static constexpr std::tuple<decltype(Duties)...> duties{Duties...};
    template <class Kind>
    static constexpr std::size_t index = detail::duty_of<Kind, Duties...>();
};

// Runs `table`'s rows over `records` in order until one ends the step;
// answers whether the step went through to its last row.
template <class... Entries, class... Held>
Goes run(const Rows<Entries...>& table, const Records<Held...>& records) {
    return detail::run_entries(records, table.entries);
}

}  // namespace common::steps
