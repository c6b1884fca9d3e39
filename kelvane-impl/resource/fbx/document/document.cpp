#include "kelvane-impl/resource/fbx/document/document.hpp"

#include <new>

#include <fmt/format.h>

#include "kelvane-impl/resource/fbx/document/binary/reader.hpp"
#include "kelvane-impl/resource/fbx/document/text.hpp"
#include "kelvane-resource/io.hpp"

namespace kelvane_impl::resource::fbx::document {

std::string not_found_text(std::string_view name) {
    return fmt::format("FBX DOM: Unable to find {} node", name);
}

std::expected<const FbxAttribute*, std::string> FbxNode::get_attrib(std::size_t index) const {
    if (index >= attributes.size()) {
        return std::unexpected(fmt::format("Unable to get {} attribute because index out of bounds.", index));
    }
    return &attributes[index];
}

std::expected<glm::vec3, std::string> FbxNode::get_vec3_at(std::size_t index) const {
    glm::vec3 out(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        auto attribute = get_attrib(index + static_cast<std::size_t>(axis));
        if (!attribute) return std::unexpected(std::move(attribute.error()));
        auto value = (*attribute)->as_f32();
        if (!value) return std::unexpected(std::move(value.error()));
        out[axis] = *value;
    }
    return out;
}

std::expected<Handle<FbxNode>, std::string> FbxNodeContainer::find(Handle<FbxNode> start,
                                                                   std::string_view name) const {
    // An explicit stack: a tree as deep as the readers allow must not take the
    // thread's stack with it.
    std::vector<Handle<FbxNode>> pending{start};
    while (!pending.empty()) {
        const Handle<FbxNode> handle = pending.back();
        pending.pop_back();
        const FbxNode& node = get(handle);
        if (node.name == name) return handle;
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            pending.push_back(*child);
    }
    return std::unexpected(not_found_text(name));
}

std::expected<const FbxNode*, std::string> FbxNodeContainer::get_by_name(Handle<FbxNode> start,
                                                                         std::string_view name) const {
    auto found = find(start, name);
    if (!found) return std::unexpected(std::move(found.error()));
    return &get(*found);
}

FbxError DecodedBudget::refusal(std::uint64_t bytes, std::string_view what) const {
    return FbxError::custom(
        fmt::format("{} ({} bytes decoded) would bring the model past {} decoded bytes "
                    "({} taken before it), the most a model may take",
                    what, bytes, cap_, used_));
}

FbxNodeContainer FbxNodeContainer::with_root() {
    FbxNodeContainer out;
    out.root = out.nodes.spawn(FbxNode{.name = "__ROOT__"});
    return out;
}

FbxResult<FbxDocument> FbxDocument::from_bytes(std::span<const std::uint8_t> bytes) {
    const bool binary = bytes.size() >= binary_signature.size() &&
                        std::equal(binary_signature.begin(), binary_signature.end(), bytes.begin());
    try {
        auto nodes = binary ? binary::read_binary(bytes) : read_text(bytes);
        if (!nodes) return error::fail(std::move(nodes.error()));
        return FbxDocument(std::move(*nodes));
    } catch (const std::bad_alloc&) {
        return error::fail(FbxError::custom(out_of_memory_text));
    }
}

kelvane_core::task::Task<FbxResult<FbxDocument>> FbxDocument::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return error::fail(FbxError::file_load(std::move(bytes.error())));
    co_return from_bytes(*bytes);
}

}  // namespace kelvane_impl::resource::fbx::document
