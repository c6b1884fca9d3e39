#pragma once
// Resources compiled into the program, each known under a path-like id. A
// request of that id finds the built-in before anything else; built-ins are
// never reloaded.

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kelvane-resource/io.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_resource {

// The embedded file a built-in was made from: static program data is
// shared by copies, owned data is copied.
struct DataSource {
    std::variant<std::string_view, std::string> extension;
    std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> bytes;
};

struct UntypedBuiltInResource {
    std::filesystem::path id;
    std::optional<DataSource> data_source;
    UntypedResource resource;
    Uuid resource_uuid;
};

template <ResourceDataType T>
struct BuiltInResource {
    std::filesystem::path id;
    std::optional<DataSource> data_source;
    Resource<T> resource;

    UntypedBuiltInResource untyped() const {
        return UntypedBuiltInResource{id, data_source, resource.untyped, resource.untyped.resource_uuid()};
    }
};

class BuiltInResourcesContainer {
public:
    // Keeps the entry under its id (ids compared component by component);
    // returns the entry it replaced.
    std::optional<UntypedBuiltInResource> add_untyped(UntypedBuiltInResource entry);
    template <ResourceDataType T>
    void add(const BuiltInResource<T>& builtin) {
        add_untyped(builtin.untyped());
    }

    const UntypedBuiltInResource* find(const std::filesystem::path& id) const;
    const UntypedBuiltInResource* find_by_uuid(Uuid uuid) const;
    bool is_built_in(const UntypedResource& resource) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, UntypedBuiltInResource> entries_;
};

}  // namespace kelvane_resource
