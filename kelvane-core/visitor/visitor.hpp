#pragma once
// The visitor: the engine's one save and load path. Every stored type has a
// visit (visit.hpp) that, given a name and the visitor, writes itself into
// the visitor's tree or reads itself out of it, depending on the visitor's
// mode, which is fixed for its life. The tree is a pool of nodes; a node has
// a name, an ordered list of named typed fields and an ordered list of child
// nodes (regions). A record enters a region under its own name and visits
// its members inside it; a scalar is one field of the current node.
//
// Saving: Visitor{}, the visit of the top object, then a save (binary form:
// binary.hpp). Loading: load_from_memory of a whole file, registering the
// context objects on the blackboard, then the same visit under the same name.
//
// What callers may rely on:
// - In writing mode no node has two children or two fields of one name;
//   regions are nested at most max_depth deep, so whatever saves also loads.
// - Reading looks regions and fields up by name; their order does not matter.
// - A region is left on every path by its RegionGuard; after a whole visit
//   the current node is the root again.
// - A visitor is used by one thread and locks nothing itself.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/reflect/type_id.hpp"
#include "kelvane-core/visitor/blackboard.hpp"
#include "kelvane-core/visitor/error.hpp"
#include "kelvane-core/visitor/field.hpp"

namespace kelvane_core::visitor {

struct VisitorNode;
using NodeHandle = pool::Handle<VisitorNode>;

struct VisitorNode {
    std::string name;
    std::vector<Field> fields;  // in the order written or stored
    std::vector<NodeHandle> children;
    NodeHandle parent;  // none for the root

    VisitorNode() = default;
    explicit VisitorNode(std::string_view name_, NodeHandle parent_ = {}) : name(name_), parent(parent_) {}

    // The first field of that name, byte for byte, or null.
    const Field* find_field(std::string_view field_name) const;
};

enum class VisitorFormat { Unknown, Binary, Ascii };

// A value held by several owners, written once per tree and read back as one
// object (containers.hpp). The type keeps a reader from handing an object to
// a holder of another type.
struct SharedObject {
    std::shared_ptr<void> object;
    reflect::TypeId type;
    std::string_view type_name;  // static text
};

class Visitor;

// Leaves the region it was given by enter_region when it ends.
class RegionGuard {
public:
    RegionGuard(RegionGuard&& other) noexcept : visitor_(std::exchange(other.visitor_, nullptr)) {}
    RegionGuard& operator=(RegionGuard&&) = delete;
    ~RegionGuard();

    Visitor& visitor() const { return *visitor_; }

private:
    friend class Visitor;
    explicit RegionGuard(Visitor& visitor) : visitor_(&visitor) {}
    Visitor* visitor_;
};

class Visitor {
public:
    // Inheritable properties are written even while unmodified.
    static constexpr std::uint32_t WRITE_EVERYTHING = 2;
    // Regions below the root, at most. Readers refuse deeper trees (a crafted
    // file would otherwise exhaust the stack), so writers refuse them too.
    static constexpr std::size_t max_depth = 1024;
    static constexpr std::string_view root_name = "__ROOT__";
    // The error of a tree nested deeper than max_depth, in either form.
    static VisitError nesting_too_deep();

    // A writing visitor: one root node "__ROOT__", version 0, no flags.
    Visitor();
    Visitor(Visitor&&) = default;
    Visitor& operator=(Visitor&&) = default;

    // Builds the tree of a whole file, its form told by its first four bytes
    // ("QMWR": binary.hpp, "QMVT": ascii.hpp); anything else is
    // NotSupportedFormat.
    static std::expected<Visitor, VisitError> load_from_memory(std::span<const std::uint8_t> bytes);

    // A reading visitor over a tree that a reader of either form built: every
    // child handle names a live node whose parent is set, and the root has
    // none. Flags clear, maps and blackboard empty.
    static Visitor reading(pool::Pool<VisitorNode> nodes, NodeHandle root, std::uint32_t version) {
        return Visitor(std::move(nodes), root, version);
    }

    // The form the next four bytes open; they are consumed (all of a shorter
    // input too).
    static VisitorFormat detect_format(std::span<const std::uint8_t>& bytes);

    bool is_reading() const { return reading_; }

    std::uint32_t version() const { return version_; }
    void set_version(std::uint32_t version) { version_ = version; }
    std::uint32_t flags() const { return flags_; }
    void set_flags(std::uint32_t flags) { flags_ = flags; }
    bool writes_everything() const { return (flags_ & WRITE_EVERYTHING) != 0; }

    // Makes the child of that name current (reading: the first one of that
    // name; writing: a new one). Fails with RegionDoesNotExist or
    // RegionAlreadyExists, the tree unchanged.
    std::expected<RegionGuard, VisitError> enter_region(std::string_view name);

    // "__ROOT__ > Scene > Graph": the names from the root to the current node.
    std::string breadcrumbs() const;
    // FieldDoesNotExist naming the field by the current node's path.
    VisitError field_does_not_exist(std::string_view name) const;

    // Writing: appends a field to the current node, or fails with
    // FieldAlreadyExists when the node has one of that name.
    VisitResult add_field(std::string_view name, FieldKind kind);
    // Reading: the current node's field of that name, or null.
    const Field* find_field(std::string_view name) const { return current_node().find_field(name); }

    const VisitorNode& current_node() const { return nodes_.borrow(current_); }
    VisitorNode& current_node() { return nodes_.borrow_mut(current_); }
    NodeHandle current_handle() const { return current_; }
    NodeHandle root_handle() const { return root_; }
    const VisitorNode& node(NodeHandle handle) const { return nodes_.borrow(handle); }
    const pool::Pool<VisitorNode>& nodes() const { return nodes_; }
    // The current node's child regions by name, in list order.
    std::vector<std::string_view> child_region_names() const;

    // The binary form of the whole tree, from the root.
    std::expected<std::vector<std::uint8_t>, VisitError> save_binary_to_memory() const;
    VisitResult save_binary_to_writer(std::ostream& out) const;
    // Written whole to a temporary file beside the target and renamed over
    // it: a failure is Io and leaves an old file as it was.
    VisitResult save_binary_to_file(const std::filesystem::path& path) const;

    // The text form of the whole tree, from the root. Refuses names and
    // strings that would not read back (ascii.hpp).
    std::expected<std::string, VisitError> save_ascii_to_string() const;
    // Written atomically, as the binary form: a failure leaves an old file.
    VisitResult save_ascii_to_file(const std::filesystem::path& path) const;

    Blackboard blackboard;

    // Shared values met so far, by id (containers.hpp). Ids start at 1.
    std::unordered_map<std::uint64_t, SharedObject> shared_objects;
    std::unordered_map<std::uint64_t, std::string> shared_type_names;
    std::uint64_t next_shared_id = 1;

private:
    friend class RegionGuard;

    Visitor(pool::Pool<VisitorNode> nodes, NodeHandle root, std::uint32_t version);

    void leave_region();

    pool::Pool<VisitorNode> nodes_;
    NodeHandle current_;
    NodeHandle root_;
    std::size_t depth_ = 0;
    std::uint32_t version_ = 0;
    std::uint32_t flags_ = 0;
    bool reading_ = false;
};

}  // namespace kelvane_core::visitor
