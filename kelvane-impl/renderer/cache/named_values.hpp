#pragma once
// The fixed tables through which a pass hands its inputs to the pass runner:
// named textures with their samplers, and groups of named property values.
// The caller does not know the shader's binding layout; the runner matches
// the names against the resources the shader declares.
//
// What callers may rely on:
// - A table holds exactly N entries in an inline array (no heap), sorted by
//   the 64-bit hash of each name when it is built; entries may be written in
//   any order.
// - A look-up bisects on the hash and then compares the texts of the entries
//   with that hash, so two names whose hashes collide are still told apart.
// - A property group binding borrows its values: the group it points into
//   must outlive the draw.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <variant>

#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-graphics/texture.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_core::sstorage::ImmutableString;
using kelvane_material::MaterialPropertyRef;

template <class T>
struct NamedValue {
    ImmutableString name;
    T value;
};

// The entry of that name in a table sorted by name hash, or null.
template <class T>
const T* find_named(std::span<const NamedValue<T>> sorted, const ImmutableString& name) {
    const std::uint64_t hash = name.hash();
    auto at =
        std::lower_bound(sorted.begin(), sorted.end(), hash,
                         [](const NamedValue<T>& entry, std::uint64_t h) { return entry.name.hash() < h; });
    for (; at != sorted.end() && at->name.hash() == hash; ++at) {
        if (at->name == name) return &at->value;
    }
    return nullptr;
}

template <class T, std::size_t N>
class NamedValuesContainer {
public:
    // Takes the entries and sorts them by name hash.
    NamedValuesContainer(std::array<NamedValue<T>, N> entries)  // NOLINT
        : entries_(sorted_by_hash(entries, std::make_index_sequence<N>{})) {}

    const T* find(const ImmutableString& name) const { return find_named<T>(entries_, name); }
    std::span<const NamedValue<T>> entries() const { return entries_; }

private:
    // Each entry copied once into its place through a sorted index: g++ 12
    // warns, falsely, that std::sort's moves of a binding (a variant holding
    // shared pointers) read a moved-from slot.
    template <std::size_t... I>
    static std::array<NamedValue<T>, N> sorted_by_hash(const std::array<NamedValue<T>, N>& entries,
                                                       std::index_sequence<I...>) {
        std::array<std::size_t, N> order{I...};
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return entries[a].name.hash() < entries[b].name.hash();
        });
        return {entries[order[I]]...};
    }

    std::array<NamedValue<T>, N> entries_;
};

template <std::size_t N>
using PropertyGroup = NamedValuesContainer<MaterialPropertyRef, N>;

namespace gpu_resource_binding {
struct Texture {
    kelvane_graphics::GpuTexture texture;
    kelvane_graphics::GpuSampler sampler;
};
struct PropertyGroup {
    std::span<const NamedValue<MaterialPropertyRef>> properties;  // sorted by name hash
};
}  // namespace gpu_resource_binding

// What a caller binds under a resource name for one draw.
struct GpuResourceBinding : std::variant<gpu_resource_binding::Texture, gpu_resource_binding::PropertyGroup> {
    using variant::variant;

    static GpuResourceBinding texture(kelvane_graphics::GpuTexture texture,
                                      kelvane_graphics::GpuSampler sampler) {
        return gpu_resource_binding::Texture{std::move(texture), std::move(sampler)};
    }
    template <std::size_t N>
    static GpuResourceBinding property_group(const PropertyGroup<N>& group) {
        return gpu_resource_binding::PropertyGroup{group.entries()};
    }
};

template <std::size_t N>
using RenderMaterial = NamedValuesContainer<GpuResourceBinding, N>;

}  // namespace kelvane_impl::renderer::cache
