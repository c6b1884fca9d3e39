#include "kelvane-core/reflect/interface.hpp"

#include <string>

#include "common/panic.hpp"

namespace kelvane_core::reflect::shared {

void no_fields_ref(Ref, FunctionRef<void(std::span<const FieldRef>)> callback) {
    callback({});
}
void no_fields_mut(Mut, FunctionRef<void(std::span<FieldMut>)> callback) {
    callback({});
}
void self_as_reflect(Ref self, FunctionRef<void(Ref)> callback) {
    callback(self);
}
void self_as_reflect_mut(Mut self, FunctionRef<void(Mut)> callback) {
    callback(self);
}

void field_by_listing(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
    bool found = false;
    self.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& field : fields) {
            if (field.metadata->name == name) {
                found = true;
                callback(field.value.as_reflect());
                return;
            }
        }
    });
    if (!found) callback(std::nullopt);
}

void field_mut_by_listing(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
    bool found = false;
    self.fields_mut([&](std::span<FieldMut> fields) {
        for (FieldMut& field : fields) {
            if (field.metadata->name == name) {
                found = true;
                callback(field.value.as_reflect_mut());
                return;
            }
        }
    });
    if (!found) callback(std::nullopt);
}

void set_field_by_lookup(Mut self, std::string_view name, ReflectBox value,
                         FunctionRef<void(SetFieldResult)> callback) {
    bool found = false;
    self.field_mut(name, [&](std::optional<Mut> field) {
        if (!field) return;
        found = true;
        std::expected<ReflectBox, ReflectBox> replaced = field->set(std::move(value));
        if (replaced) {
            callback(std::move(*replaced));
        } else {
            callback(std::unexpected(ValueTypeMismatch{field->type_name(), std::move(replaced.error())}));
        }
    });
    if (!found) callback(std::unexpected(FieldNotFound{std::string(name), std::move(value)}));
}

void field_self_named(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
    if (name == "self") {
        callback(self);
    } else {
        callback(std::nullopt);
    }
}

void field_mut_self_named(Mut self, std::string_view name, FunctionRef<void(std::optional<Mut>)> callback) {
    if (name == "self") {
        callback(self);
    } else {
        callback(std::nullopt);
    }
}

void no_array(Ref, FunctionRef<void(std::optional<ArrayRef>)> callback) {
    callback(std::nullopt);
}
void no_array_mut(Mut, FunctionRef<void(std::optional<ArrayMut>)> callback) {
    callback(std::nullopt);
}
void no_list(Ref, FunctionRef<void(std::optional<ListRef>)> callback) {
    callback(std::nullopt);
}
void no_list_mut(Mut, FunctionRef<void(std::optional<ListMut>)> callback) {
    callback(std::nullopt);
}
void no_inheritable_variable(Ref, FunctionRef<void(std::optional<InheritableRef>)> callback) {
    callback(std::nullopt);
}
void no_inheritable_variable_mut(Mut, FunctionRef<void(std::optional<InheritableMut>)> callback) {
    callback(std::nullopt);
}
void no_hash_map(Ref, FunctionRef<void(std::optional<HashMapRef>)> callback) {
    callback(std::nullopt);
}
void no_hash_map_mut(Mut, FunctionRef<void(std::optional<HashMapMut>)> callback) {
    callback(std::nullopt);
}
void no_handle(Ref, FunctionRef<void(std::optional<HandleRef>)> callback) {
    callback(std::nullopt);
}
void no_handle_mut(Mut, FunctionRef<void(std::optional<HandleMut>)> callback) {
    callback(std::nullopt);
}

namespace {

// The part of a field name after a variant's "Case@".
std::string_view own_field_name(std::string_view name) {
    const std::size_t at = name.find('@');
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

bool is_position(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

void write_record_debug(Ref self, std::string_view name, std::string& out) {
    out += name;
    self.fields_ref([&](std::span<const FieldRef> fields) {
        if (fields.empty()) return;
        bool by_position = true;
        for (const FieldRef& field : fields)
            by_position = by_position && is_position(own_field_name(field.name()));
        out += by_position ? "(" : " { ";
        bool first = true;
        for (const FieldRef& field : fields) {
            if (!first) out += ", ";
            first = false;
            if (!by_position) {
                out += own_field_name(field.name());
                out += ": ";
            }
            const Ref value = field.value.as_reflect();
            value.vtable->debug_text(value, out);
        }
        out += by_position ? ")" : " }";
    });
}

void into_any_gave_another_type(std::string_view type_name) {
    common::panic("internal error: a reflected value reported the type " + std::string(type_name) +
                  " but handed out a value of another type");
}

}  // namespace kelvane_core::reflect::shared
