#pragma once
// Declaring the reflection of a record or an enumeration once, next to it:
//
//   struct AnimationSignal {
//       Uuid id;
//       std::string name;
//       float time = 0.0f;
//       bool enabled = true;
//   };
//   KELVANE_REFLECT(AnimationSignal, "kelvane_animation::signal::AnimationSignal", "kelvane-animation",
//                   KELVANE_FIELD(id), KELVANE_FIELD(name),
//                   KELVANE_FIELD(time, doc(" A position (in seconds) on an animation time line."), min(0)),
//                   KELVANE_FIELD(enabled))
//
// The macro defines a constexpr function that argument-dependent lookup finds
// from the type; the metadata (display names included), the field lookup and
// the tables are computed from it at compile time. Members that are not
// listed are hidden from reflection. The function hands back a generic lambda
// that declares the record when it is called: a header of many declarations
// then costs a unit that includes it only the parsing, and the compiler
// works out a declaration in the units that reflect the type (about a tenth
// of an engine unit's compile).
//
// Field options: doc(" text"), display("Text"), read_only, immutable_collection,
// min(x), max(x), step(x), setter<&Type::set_member>. A setter takes the new
// value and returns the previous one; set_field goes through it, field_mut
// does not. KELVANE_FIELD_AS(member, "name", options...) names a field
// otherwise ("0" for the first field of a tuple-like record).
// Type options, among the fields: type_doc(" text"), derived_from<Node>,
// no_clone (a value that may be copied in code but never through reflection:
// try_clone_box gives nothing).
//
// Written inside the class as `friend KELVANE_REFLECT(...);` the declaration
// can list private members (behind setters); in a class template it can build
// a generic name with `joined<...>` (static_text.hpp).
//
// Enumerations with data derive from std::variant of one struct per case, in
// the order of the cases:
//
//   struct ValueBinding : std::variant<binding::Position, binding::Property> { using variant::variant; };
//   KELVANE_REFLECT_ENUM(ValueBinding, "kelvane_animation::value::ValueBinding", "kelvane-animation",
//                        KELVANE_CASE(Position, binding::Position),
//                        KELVANE_CASE(Property, binding::Property, KELVANE_FIELD(name),
//                        KELVANE_FIELD(value_type)))
//
// Only the fields of the case the value holds are listed, named "Case@field"
// ("Property@value_type"). An enumeration whose default is not its first case
// declares its default constructor; every case has ==.
//
// Enumerations without data (enum class) and other values seen only whole:
//   KELVANE_REFLECT_OPAQUE(BlendMode, "kelvane_graphics::BlendMode", "kelvane-graphics")

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"

namespace kelvane_core::reflect {

namespace detail {

// Compile-time text with room for a "Case@field" name.
struct NameText {
    static constexpr std::size_t capacity = 120;

    std::array<char, capacity> chars{};
    std::size_t size = 0;

    constexpr void push(char c) {
        if (size == capacity) throw "a reflected name is longer than NameText::capacity";
        chars[size++] = c;
    }
    constexpr void append(std::string_view text) {
        for (const char c : text) push(c);
    }
    constexpr std::string_view view() const { return std::string_view(chars.data(), size); }
};

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char to_ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The words of a name title-cased: split at underscores and at every boundary
// between a letter and a digit, each first letter upper-cased, joined by one
// space. "z_far" → "Z Far", "body1" → "Body 1", "physics2d" → "Physics 2 D".
constexpr NameText display_name_of(std::string_view name) {
    NameText out;
    bool word_start = true;
    char previous = '_';
    for (const char c : name) {
        if (c == '_') {
            word_start = true;
            previous = c;
            continue;
        }
        const bool letter_digit_boundary = (is_ascii_digit(c) && is_ascii_letter(previous)) ||
                                           (is_ascii_letter(c) && is_ascii_digit(previous));
        if (letter_digit_boundary) word_start = true;
        if (word_start && out.size > 0) out.push(' ');
        out.push(word_start ? to_ascii_upper(c) : c);
        word_start = false;
        previous = c;
    }
    return out;
}

// "kelvane_animation::signal::AnimationSignal" → "AnimationSignal";
// generic arguments stay: "kelvane_core::range::Range<f32>" → "Range<f32>".
constexpr std::string_view short_name_of(std::string_view type_name) {
    const std::size_t generic = type_name.find('<');
    const std::string_view path = type_name.substr(0, generic);
    const std::size_t last = path.rfind("::");
    return last == std::string_view::npos ? type_name : type_name.substr(last + 2);
}

}  // namespace detail

// The options written inside KELVANE_FIELD and among the fields.
namespace options {

struct Doc {
    std::string_view text;
};
constexpr Doc doc(std::string_view text) {
    return Doc{text};
}

struct Display {
    std::string_view text;
};
constexpr Display display(std::string_view text) {
    return Display{text};
}

struct ReadOnly {};
[[maybe_unused]] inline constexpr ReadOnly read_only{};

struct ImmutableCollection {};
[[maybe_unused]] inline constexpr ImmutableCollection immutable_collection{};

struct Min {
    double value;
};
constexpr Min min(double value) {
    return Min{value};
}

struct Max {
    double value;
};
constexpr Max max(double value) {
    return Max{value};
}

struct Step {
    double value;
};
constexpr Step step(double value) {
    return Step{value};
}

template <auto Function>
struct Setter {};
template <auto Function>
inline constexpr Setter<Function> setter{};

struct TypeDoc {
    std::string_view text;
};
constexpr TypeDoc type_doc(std::string_view text) {
    return TypeDoc{text};
}

template <class... Types>
struct DerivedFrom {};
template <class... Types>
inline constexpr DerivedFrom<Types...> derived_from{};

struct NoClone {};
[[maybe_unused]] inline constexpr NoClone no_clone{};

}  // namespace options

namespace detail {

// One declared field: where it lives in its owner and its metadata.
template <class Owner, class Value, auto SetterFunction>
struct FieldDecl {
    using owner_type = Owner;
    using value_type = Value;
    static constexpr auto setter = SetterFunction;
    static constexpr bool has_setter = !std::is_same_v<decltype(SetterFunction), std::nullptr_t>;

    Value Owner::*member = nullptr;
    NameText name;
    NameText display;
    std::string_view doc;
    bool read_only = false;
    bool immutable_collection = false;
    std::optional<double> min_value;
    std::optional<double> max_value;
    std::optional<double> step;
};

template <class T>
inline constexpr bool is_field_decl = false;
template <class Owner, class Value, auto SetterFunction>
inline constexpr bool is_field_decl<FieldDecl<Owner, Value, SetterFunction>> = true;

template <class Option>
struct SetterOf {
    static constexpr std::nullptr_t value = nullptr;
};
template <auto Function>
struct SetterOf<options::Setter<Function>> {
    static constexpr auto value = Function;
};

template <class... Options>
struct FirstSetter {
    static constexpr std::nullptr_t value = nullptr;
};
template <class Option, class... Options>
struct FirstSetter<Option, Options...>
    : std::conditional_t<std::is_same_v<decltype(SetterOf<Option>::value), const std::nullptr_t>,
                         FirstSetter<Options...>, SetterOf<Option>> {};

template <class Field, class Option>
constexpr void apply_field_option(Field& field, const Option& option, bool& has_display) {
    if constexpr (std::is_same_v<Option, options::Doc>) {
        field.doc = option.text;
    } else if constexpr (std::is_same_v<Option, options::Display>) {
        field.display = NameText{};
        field.display.append(option.text);
        has_display = true;
    } else if constexpr (std::is_same_v<Option, options::ReadOnly>) {
        field.read_only = true;
    } else if constexpr (std::is_same_v<Option, options::ImmutableCollection>) {
        field.immutable_collection = true;
    } else if constexpr (std::is_same_v<Option, options::Min>) {
        field.min_value = option.value;
    } else if constexpr (std::is_same_v<Option, options::Max>) {
        field.max_value = option.value;
    } else if constexpr (std::is_same_v<Option, options::Step>) {
        field.step = option.value;
    } else {
        static_assert(
            !std::is_same_v<decltype(SetterOf<Option>::value), const std::nullptr_t>,
            "not a field option: doc, display, read_only, immutable_collection, min, max, step, setter");
    }
}

template <class Owner, class Value, class... Options>
constexpr auto declare_field(std::string_view name, Value Owner::*member, Options... field_options) {
    FieldDecl<Owner, Value, FirstSetter<Options...>::value> field{};
    field.member = member;
    field.name.append(name);
    bool has_display = false;
    (apply_field_option(field, field_options, has_display), ...);
    if (!has_display) field.display = display_name_of(name);
    return field;
}

template <class Arg>
constexpr auto only_fields(const Arg& arg) {
    if constexpr (is_field_decl<Arg>) {
        return std::tuple<Arg>(arg);
    } else {
        return std::tuple<>();
    }
}

template <class Arg>
inline constexpr std::size_t derived_count = 0;
template <class... Types>
inline constexpr std::size_t derived_count<options::DerivedFrom<Types...>> = sizeof...(Types);

template <class Arg, std::size_t N>
constexpr void collect_derived(std::array<TypeId, N>& out, std::size_t& at) {
    if constexpr (derived_count < Arg >> 0) {
        [&]<class... Types>(options::DerivedFrom<Types...>) {
            ((out[at++] = type_id_of<Types>), ...);
        }(Arg{});
    }
}

template <class Arg>
constexpr void take_type_doc(std::string_view& doc, const Arg& arg) {
    if constexpr (std::is_same_v<Arg, options::TypeDoc>) doc = arg.text;
}

template <class Arg>
inline constexpr bool is_type_option =
    std::is_same_v<Arg, options::TypeDoc> || std::is_same_v<Arg, options::NoClone> || derived_count<Arg> > 0;

template <class... Args>
inline constexpr bool clone_refused = (std::is_same_v<Args, options::NoClone> || ...);

template <class Fields, std::size_t DerivedCount>
struct RecordInfo {
    std::string_view type_name;
    std::string_view assembly_name;
    std::string_view doc;
    std::array<TypeId, DerivedCount> derived;
    Fields fields;
    bool cloneable = true;
};

template <class Case, class Fields>
struct CaseDecl {
    using case_type = Case;
    NameText name;
    Fields fields;
};

template <class T>
inline constexpr bool is_case_decl = false;
template <class Case, class Fields>
inline constexpr bool is_case_decl<CaseDecl<Case, Fields>> = true;

template <class Cases, std::size_t DerivedCount>
struct EnumInfo {
    std::string_view type_name;
    std::string_view assembly_name;
    std::string_view doc;
    std::array<TypeId, DerivedCount> derived;
    Cases cases;
    bool cloneable = true;
};

template <class T>
inline constexpr bool is_enum_info = false;
template <class Cases, std::size_t DerivedCount>
inline constexpr bool is_enum_info<EnumInfo<Cases, DerivedCount>> = true;

template <class... Args>
constexpr auto derived_types_of() {
    std::array<TypeId, (derived_count<Args> + ... + 0)> derived{};
    [[maybe_unused]] std::size_t at = 0;
    (collect_derived<Args>(derived, at), ...);
    return derived;
}

template <class T, class... Args>
constexpr auto declare_record(std::string_view type_name, std::string_view assembly_name, Args... args) {
    static_assert(((is_field_decl<Args> || is_type_option<Args>)&&...),
                  "a record lists KELVANE_FIELDs, type_doc, derived_from and no_clone");
    std::string_view doc;
    (take_type_doc(doc, args), ...);
    auto fields = std::tuple_cat(only_fields(args)...);
    return RecordInfo<decltype(fields), (derived_count<Args> + ... + 0)>{
        type_name, assembly_name, doc, derived_types_of<Args...>(), fields, !clone_refused<Args...>};
}

template <class Case, class... Fields>
constexpr auto declare_case(std::string_view name, Fields... fields) {
    static_assert((is_field_decl<Fields> && ...), "a case lists KELVANE_FIELDs");
    CaseDecl<Case, std::tuple<Fields...>> decl{{}, std::tuple<Fields...>(fields...)};
    decl.name.append(name);
    // Fields of a case are named "Case@field"; the display name stays the
    // field's own.
    std::apply(
        [&](auto&... field) {
            ((field.name =
                  [&] {
                      NameText qualified;
                      qualified.append(name);
                      qualified.push('@');
                      qualified.append(field.name.view());
                      return qualified;
                  }()),
             ...);
        },
        decl.fields);
    return decl;
}

template <class Arg>
constexpr auto only_cases(const Arg& arg) {
    if constexpr (is_case_decl<Arg>) {
        return std::tuple<Arg>(arg);
    } else {
        return std::tuple<>();
    }
}

template <class T, class... Args>
constexpr auto declare_enum(std::string_view type_name, std::string_view assembly_name, Args... args) {
    static_assert(((is_case_decl<Args> || is_type_option<Args>)&&...),
                  "an enumeration lists KELVANE_CASEs, type_doc, derived_from and no_clone");
    std::string_view doc;
    (take_type_doc(doc, args), ...);
    auto cases = std::tuple_cat(only_cases(args)...);
    return EnumInfo<decltype(cases), (derived_count<Args> + ... + 0)>{
        type_name, assembly_name, doc, derived_types_of<Args...>(), cases, !clone_refused<Args...>};
}

// `T`, named through the declaring lambda's argument so that the compiler
// reads what uses it only when the lambda is called.
template <class T, class Tag>
struct Later {
    using type = T;
};

// An ordinary-lookup anchor: the declared function is found by
// argument-dependent lookup from the type.
void kelvane_reflect_info() = delete;

template <class T>
concept HasDeclaredReflection = requires(const T* value) {
    kelvane_reflect_info(value);
};

template <class T>
struct Declared {
    static constexpr auto info = kelvane_reflect_info(static_cast<const T*>(nullptr))(0);
};

template <class Field>
constexpr FieldMetadata metadata_of(const Field& field) {
    return FieldMetadata{
        .name = field.name.view(),
        .display_name = field.display.view(),
        .tag = "",
        .doc = field.doc,
        .read_only = field.read_only,
        .immutable_collection = field.immutable_collection,
        .min_value = field.min_value,
        .max_value = field.max_value,
        .step = field.step,
        .precision = std::nullopt,
    };
}

template <class Fields>
constexpr auto metadata_of_all(const Fields& fields) {
    return std::apply(
        [](const auto&... field) {
            return std::array<FieldMetadata, sizeof...(field)>{metadata_of(field)...};
        },
        fields);
}

template <class C, class R, class A>
A setter_argument(R (C::*)(A));
template <class C, class R, class A>
R setter_result(R (C::*)(A));

template <class T>
std::string_view constant_type_name() {
    return Reflector<T>::type_name;
}

// The fields of one owner value as views, on the caller's stack.
template <class Owner, class Fields, const auto& Metadata>
struct FieldViews {
    static constexpr std::size_t count = std::tuple_size_v<Fields>;

    template <std::size_t... I>
    static void list_ref(const Owner& owner, const Fields& fields,
                         FunctionRef<void(std::span<const FieldRef>)> callback, std::index_sequence<I...>) {
        const std::array<FieldRef, count> views{
            ::kelvane_core::reflect::field_ref(Metadata[I], owner.*(std::get<I>(fields).member))...};
        callback(views);
    }

    template <std::size_t... I>
    static void list_mut(Owner& owner, const Fields& fields, FunctionRef<void(std::span<FieldMut>)> callback,
                         std::index_sequence<I...>) {
        std::array<FieldMut, count> views{
            ::kelvane_core::reflect::field_mut(Metadata[I], owner.*(std::get<I>(fields).member))...};
        callback(views);
    }

    // The lookup of the shared behaviour (the first field of that name, in
    // declaration order, compared byte for byte), unrolled over the declared
    // names: no listing is built. False when no field has the name.
    // Byte equality with the length known at compile time, so that the
    // comparison is a few loads rather than a call.
    template <std::size_t I>
    [[gnu::always_inline]] static bool name_is(std::string_view name) {
        constexpr std::size_t size = Metadata[I].name.size();
        return name.size() == size && __builtin_memcmp(name.data(), Metadata[I].name.data(), size) == 0;
    }

    template <std::size_t... I>
    static bool find_ref([[maybe_unused]] const Owner& owner, [[maybe_unused]] const Fields& fields,
                         [[maybe_unused]] std::string_view name,
                         [[maybe_unused]] FunctionRef<void(std::optional<Ref>)> callback,
                         std::index_sequence<I...>) {
        return ((name_is<I>(name) && (callback(Ref::of(owner.*(std::get<I>(fields).member))), true)) || ... ||
                false);
    }

    template <std::size_t... I>
    static bool find_mut([[maybe_unused]] Owner& owner, [[maybe_unused]] const Fields& fields,
                         [[maybe_unused]] std::string_view name,
                         [[maybe_unused]] FunctionRef<void(std::optional<Mut>)> callback,
                         std::index_sequence<I...>) {
        return ((name_is<I>(name) && (callback(Mut::of(owner.*(std::get<I>(fields).member))), true)) || ... ||
                false);
    }
};

// Field replacement through the setters a record declares; false when `name`
// is not a field with a setter.
template <class Owner, class Fields, const auto& Metadata>
struct Setters {
    static constexpr bool any = []<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::tuple_element_t<I, Fields>::has_setter) || ... || false);
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>>{});

    template <std::size_t I>
    static bool try_one(Owner& owner, std::string_view name, ReflectBox& value,
                        FunctionRef<void(SetFieldResult)> callback) {
        using Field = std::tuple_element_t<I, Fields>;
        if constexpr (!Field::has_setter) {
            return false;
        } else {
            if (Metadata[I].name != name) return false;
            using V = std::remove_cvref_t<decltype(setter_argument(Field::setter))>;
            static_assert(std::is_same_v<V, std::remove_cvref_t<decltype(setter_result(Field::setter))>>,
                          "a setter takes the new value and returns the previous one");
            std::expected<V, ReflectBox> taken = take<V>(std::move(value));
            if (!taken) {
                callback(
                    std::unexpected(ValueTypeMismatch{constant_type_name<V>(), std::move(taken.error())}));
            } else {
                V previous = (owner.*Field::setter)(std::move(*taken));
                callback(ReflectBox::make<V>(std::move(previous)));
            }
            return true;
        }
    }

    static bool apply(Owner& owner, std::string_view name, ReflectBox& value,
                      FunctionRef<void(SetFieldResult)> callback) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return (try_one<I>(owner, name, value, callback) || ... || false);
        }
        (std::make_index_sequence<std::tuple_size_v<Fields>>{});
    }
};

template <class T>
struct RecordReflector : DefaultReflector<T> {
    static constexpr const auto& info = Declared<T>::info;

    // A copy, unless the declaration says no_clone.
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        if constexpr (info.cloneable) {
            return DefaultReflector<T>::try_clone_box(self);
        } else {
            (void)self;
            return std::nullopt;
        }
    }
    using Fields = std::remove_cvref_t<decltype(info.fields)>;
    static constexpr std::size_t field_count = std::tuple_size_v<Fields>;
    static constexpr std::array<FieldMetadata, field_count> metadata = metadata_of_all(info.fields);
    using Views = FieldViews<T, Fields, metadata>;
    using RecordSetters = Setters<T, Fields, metadata>;

    static constexpr std::string_view type_name = info.type_name;
    static constexpr std::string_view assembly_name = info.assembly_name;
    static constexpr std::string_view doc = info.doc;
    static constexpr const auto& derived_types = info.derived;

    static void debug_text(Ref self, std::string& out) {
        if constexpr (HasDebugTextHook<T>) {
            call_debug_text_hook(cast<T>(self), out);
        } else if constexpr (std::is_enum_v<T>) {
            // An enumeration without data: its name and its number.
            out += short_name_of(type_name);
            out += '(';
            out += std::to_string(static_cast<long long>(cast<T>(self)));
            out += ')';
        } else {
            shared::write_record_debug(self, short_name_of(type_name), out);
        }
    }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        Views::list_ref(cast<T>(self), info.fields, callback, std::make_index_sequence<field_count>{});
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        Views::list_mut(cast<T>(self), info.fields, callback, std::make_index_sequence<field_count>{});
    }
    static void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
        if (!Views::find_ref(cast<T>(self), info.fields, name, callback,
                             std::make_index_sequence<field_count>{})) {
            callback(std::nullopt);
        }
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        if (!Views::find_mut(cast<T>(self), info.fields, name, callback,
                             std::make_index_sequence<field_count>{})) {
            callback(std::nullopt);
        }
    }
    static void set_field(Mut self, std::string_view name, ReflectBox value,
                          FunctionRef<void(SetFieldResult)> callback) {
        if constexpr (RecordSetters::any) {
            if (RecordSetters::apply(cast<T>(self), name, value, callback)) return;
        }
        shared::set_field_by_lookup(self, name, std::move(value), callback);
    }
};

template <class T, class Cases>
struct CaseVariant;
template <class T, class... CaseDecls>
struct CaseVariant<T, std::tuple<CaseDecls...>> {
    using type = std::variant<typename CaseDecls::case_type...>;
};

template <class T>
struct EnumReflector : DefaultReflector<T> {
    static constexpr const auto& info = Declared<T>::info;

    // A copy, unless the declaration says no_clone.
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        if constexpr (info.cloneable) {
            return DefaultReflector<T>::try_clone_box(self);
        } else {
            (void)self;
            return std::nullopt;
        }
    }
    using Cases = std::remove_cvref_t<decltype(info.cases)>;
    static constexpr std::size_t case_count = std::tuple_size_v<Cases>;
    using Variant = typename CaseVariant<T, Cases>::type;
    static_assert(std::is_base_of_v<Variant, T>,
                  "an enumeration derives from std::variant of its cases, in the order they are declared");

    template <std::size_t I>
    using CaseFields = std::remove_cvref_t<decltype(std::get<I>(info.cases).fields)>;
    template <std::size_t I>
    static constexpr auto case_metadata = metadata_of_all(std::get<I>(info.cases).fields);

    static constexpr std::string_view type_name = info.type_name;
    static constexpr std::string_view assembly_name = info.assembly_name;
    static constexpr std::string_view doc = info.doc;
    static constexpr const auto& derived_types = info.derived;

    template <class F>
    static void with_case(std::size_t index, F&& body) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((index == I ? (body(std::integral_constant<std::size_t, I>{}), true) : false) || ...);
        }
        (std::make_index_sequence<case_count>{});
    }

    static void debug_text(Ref self, std::string& out) {
        if constexpr (HasDebugTextHook<T>) {
            call_debug_text_hook(cast<T>(self), out);
        } else {
            const Variant& value = cast<T>(self);
            with_case(value.index(), [&](auto index) {
                shared::write_record_debug(self, std::get<index()>(info.cases).name.view(), out);
            });
        }
    }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        const Variant& value = cast<T>(self);
        bool listed = false;
        with_case(value.index(), [&](auto index) {
            constexpr std::size_t I = index();
            FieldViews<std::variant_alternative_t<I, Variant>, CaseFields<I>, case_metadata<I>>::list_ref(
                *std::get_if<I>(&value), std::get<I>(info.cases).fields, callback,
                std::make_index_sequence<std::tuple_size_v<CaseFields<I>>>{});
            listed = true;
        });
        if (!listed) callback({});  // a variant left valueless by an exception
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        Variant& value = cast<T>(self);
        bool listed = false;
        with_case(value.index(), [&](auto index) {
            constexpr std::size_t I = index();
            FieldViews<std::variant_alternative_t<I, Variant>, CaseFields<I>, case_metadata<I>>::list_mut(
                *std::get_if<I>(&value), std::get<I>(info.cases).fields, callback,
                std::make_index_sequence<std::tuple_size_v<CaseFields<I>>>{});
            listed = true;
        });
        if (!listed) callback({});
    }
    static void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
        const Variant& value = cast<T>(self);
        bool found = false;
        with_case(value.index(), [&](auto index) {
            constexpr std::size_t I = index();
            found =
                FieldViews<std::variant_alternative_t<I, Variant>, CaseFields<I>, case_metadata<I>>::find_ref(
                    *std::get_if<I>(&value), std::get<I>(info.cases).fields, name, callback,
                    std::make_index_sequence<std::tuple_size_v<CaseFields<I>>>{});
        });
        if (!found) callback(std::nullopt);
    }
    static void field_mut(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
        Variant& value = cast<T>(self);
        bool found = false;
        with_case(value.index(), [&](auto index) {
            constexpr std::size_t I = index();
            found =
                FieldViews<std::variant_alternative_t<I, Variant>, CaseFields<I>, case_metadata<I>>::find_mut(
                    *std::get_if<I>(&value), std::get<I>(info.cases).fields, name, callback,
                    std::make_index_sequence<std::tuple_size_v<CaseFields<I>>>{});
        });
        if (!found) callback(std::nullopt);
    }
};

template <class T>
struct GeneratedReflector {
    static_assert(HasDeclaredReflection<T>,
                  "this type has no reflection: declare it with KELVANE_REFLECT, KELVANE_REFLECT_ENUM or "
                  "KELVANE_REFLECT_OPAQUE next to it, or specialise kelvane_core::reflect::Reflector");
    using type = std::conditional_t<is_enum_info<std::remove_cvref_t<decltype(Declared<T>::info)>>,
                                    EnumReflector<T>, RecordReflector<T>>;
};

}  // namespace detail

// Records and enumerations declared with the macros below; leaves, containers
// and wrappers specialise Reflector themselves.
template <class T>
struct Reflector : detail::GeneratedReflector<T>::type {};

}  // namespace kelvane_core::reflect

// The option names, visible inside the declaring function only.
#define KELVANE_REFLECT_DETAIL_OPTIONS                            \
    using ::kelvane_core::reflect::options::doc;                  \
    using ::kelvane_core::reflect::options::display;              \
    using ::kelvane_core::reflect::options::read_only;            \
    using ::kelvane_core::reflect::options::immutable_collection; \
    using ::kelvane_core::reflect::options::min;                  \
    using ::kelvane_core::reflect::options::max;                  \
    using ::kelvane_core::reflect::options::step;                 \
    using ::kelvane_core::reflect::options::setter;               \
    using ::kelvane_core::reflect::options::type_doc;             \
    using ::kelvane_core::reflect::options::derived_from;         \
    using ::kelvane_core::reflect::options::no_clone;

#define KELVANE_REFLECT(Type, TypeName, Package, ...)                                              \
    constexpr auto kelvane_reflect_info(const Type*) {                                             \
        return [](auto kelvane_tag) {                                                              \
            using KelvaneSelf [[maybe_unused]] =                                                   \
                typename ::kelvane_core::reflect::detail::Later<Type, decltype(kelvane_tag)>::type; \
            KELVANE_REFLECT_DETAIL_OPTIONS                                                         \
            return ::kelvane_core::reflect::detail::declare_record<KelvaneSelf>(                   \
                TypeName, Package __VA_OPT__(, ) __VA_ARGS__);                                     \
        };                                                                                         \
    }

#define KELVANE_REFLECT_OPAQUE(Type, TypeName, Package, ...) \
    KELVANE_REFLECT(Type, TypeName, Package, __VA_ARGS__)

#define KELVANE_REFLECT_ENUM(Type, TypeName, Package, ...)                                              \
    constexpr auto kelvane_reflect_info(const Type*) {                                                  \
        return [](auto kelvane_tag) {                                                                   \
            KELVANE_REFLECT_DETAIL_OPTIONS                                                              \
            return ::kelvane_core::reflect::detail::declare_enum<                                       \
                typename ::kelvane_core::reflect::detail::Later<Type, decltype(kelvane_tag)>::type>(    \
                TypeName, Package __VA_OPT__(, ) __VA_ARGS__);                                          \
        };                                                                                              \
    }

#define KELVANE_FIELD(member, ...) \
    ::kelvane_core::reflect::detail::declare_field(#member, &KelvaneSelf::member __VA_OPT__(, ) __VA_ARGS__)

#define KELVANE_FIELD_AS(member, name, ...) \
    ::kelvane_core::reflect::detail::declare_field(name, &KelvaneSelf::member __VA_OPT__(, ) __VA_ARGS__)

#define KELVANE_CASE(Name, CaseType, ...)                                                                 \
    [] {                                                                                                  \
        using KelvaneSelf [[maybe_unused]] =                                                              \
            typename ::kelvane_core::reflect::detail::Later<CaseType, decltype(kelvane_tag)>::type;       \
        return ::kelvane_core::reflect::detail::declare_case<KelvaneSelf>(#Name __VA_OPT__(, ) __VA_ARGS__); \
    }()
