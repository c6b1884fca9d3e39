#pragma once
// The tree of an FBX file: named records, each with a list of typed values
// and nested records, owned by one pool. A binary and a text file read into
// the same tree; an array value of the file is not an attribute of its record
// but a child record named "a" holding the elements (a binary file's packed
// in `array`, a text file's as attributes), so code that wants an array looks
// up the record, then its child "a", and reads its `values()`.
//
// The tree knows nothing of what the records mean (that is the object graph,
// scene/). Lookups return error texts rather than FbxError: the callers
// decide whether a missing record is an error, a default or a warning.
//
// Files are outside input: both readers check every length and count against
// the bytes left before allocating, count what they decode against one
// budget per file (`max_decoded_bytes`), refuse records nested deeper than
// `max_depth`, and end in an FbxError, never a crash; running out of memory
// all the same ends in an FbxError too.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-impl/resource/fbx/document/attribute.hpp"
#include "kelvane-impl/resource/fbx/document/values.hpp"
#include "kelvane-impl/resource/fbx/error.hpp"

namespace kelvane_resource {
class ResourceIo;
}

namespace kelvane_impl::resource::fbx::document {

using error::FbxError;
using error::FbxResult;
using kelvane_core::pool::Handle;
using kelvane_core::pool::Pool;

// The deepest a record may be nested (a top-level record is at depth 1).
inline constexpr std::size_t max_depth = 256;
// The text of a file whose records nest deeper.
inline constexpr const char* too_deep_text = "records nested deeper than 256";

// The most a model file's tree may decode to (its arrays and values): the
// largest model the engine takes. A file claiming more is refused before the
// memory is taken, whatever its own size.
inline constexpr std::uint64_t max_decoded_bytes = std::uint64_t{128} << 20;

// The text of a load that ran out of memory.
inline constexpr const char* out_of_memory_text = "the model needs more memory than there is";

// What a file's tree has decoded so far, against `max_decoded_bytes`.
class DecodedBudget {
public:
    explicit DecodedBudget(std::uint64_t cap = max_decoded_bytes) : cap_(cap) {}
    // Takes `bytes` more, or refuses with a sentence naming what `describe()`
    // gives and the numbers; a refusal takes nothing. `describe` is called
    // only for a refusal: the text reader claims once per value.
    template <class Describe>
    FbxResult<void> claim(std::uint64_t bytes, Describe&& describe) {
        if (bytes > cap_ - used_) return error::fail(refusal(bytes, describe()));
        used_ += bytes;
        return {};
    }
    std::uint64_t used() const { return used_; }
    // What may still be taken.
    std::uint64_t left() const { return cap_ - used_; }

private:
    FbxError refusal(std::uint64_t bytes, std::string_view what) const;

    std::uint64_t cap_;
    std::uint64_t used_ = 0;
};

struct FbxNode {
    std::string name{};
    std::vector<FbxAttribute> attributes{};
    // The elements of a binary array value; empty on every other record.
    FbxArray array{};
    Handle<FbxNode> parent{};
    std::vector<Handle<FbxNode>> children{};

    // The packed array when there is one, else the attributes.
    FbxValues values() const { return FbxValues(attributes, &array); }

    // The attribute at `index`, or "Unable to get 3 attribute because index
    // out of bounds.".
    std::expected<const FbxAttribute*, std::string> get_attrib(std::size_t index) const;
    // Attributes index, index + 1 and index + 2 through as_f32; the first
    // failing step's text.
    std::expected<glm::vec3, std::string> get_vec3_at(std::size_t index) const;
};

struct FbxNodeContainer {
    Pool<FbxNode> nodes;
    Handle<FbxNode> root;

    // The first record named `name` in a depth-first, pre-order walk that
    // starts at `start` itself; or "FBX DOM: Unable to find Objects node".
    std::expected<Handle<FbxNode>, std::string> find(Handle<FbxNode> start, std::string_view name) const;
    // The same walk, giving the record itself.
    std::expected<const FbxNode*, std::string> get_by_name(Handle<FbxNode> start,
                                                           std::string_view name) const;

    const FbxNode& get(Handle<FbxNode> handle) const { return nodes.borrow(handle); }
    // A container holding the root "__ROOT__" alone.
    static FbxNodeContainer with_root();
};

// The text of a failed lookup.
std::string not_found_text(std::string_view name);

class FbxDocument {
public:
    explicit FbxDocument(FbxNodeContainer nodes) : nodes_(std::move(nodes)) {}

    // Reads a whole file through the io: a file that begins with the binary
    // signature is read as binary, any other (a shorter one too) as text.
    static kelvane_core::task::Task<FbxResult<FbxDocument>> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io);
    // The same from bytes already in memory.
    static FbxResult<FbxDocument> from_bytes(std::span<const std::uint8_t> bytes);

    const FbxNodeContainer& nodes() const { return nodes_; }
    FbxNodeContainer& nodes_mut() { return nodes_; }

private:
    FbxNodeContainer nodes_;
};

// The 18 bytes a binary file begins with.
inline constexpr std::string_view binary_signature = "Kaydara FBX Binary";

}  // namespace kelvane_impl::resource::fbx::document
