#include "kelvane-core/visitor/visitor.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/panic.hpp"
#include "kelvane-core/visitor/ascii.hpp"
#include "kelvane-core/visitor/binary.hpp"

namespace kelvane_core::visitor {

const Field* VisitorNode::find_field(std::string_view field_name) const {
    for (const Field& field : fields) {
        if (field.name == field_name) return &field;
    }
    return nullptr;
}

RegionGuard::~RegionGuard() {
    if (visitor_ != nullptr) visitor_->leave_region();
}

Visitor::Visitor() {
    root_ = nodes_.spawn(VisitorNode(root_name));
    current_ = root_;
}

Visitor::Visitor(pool::Pool<VisitorNode> nodes, NodeHandle root, std::uint32_t version)
    : nodes_(std::move(nodes)), current_(root), root_(root), version_(version), reading_(true) {}

VisitorFormat Visitor::detect_format(std::span<const std::uint8_t>& bytes) {
    if (bytes.size() < 4) {
        bytes = bytes.subspan(bytes.size());
        return VisitorFormat::Unknown;
    }
    const auto magic = bytes.first(4);
    bytes = bytes.subspan(4);
    if (std::memcmp(magic.data(), binary_magic, 4) == 0) return VisitorFormat::Binary;
    if (std::memcmp(magic.data(), "QMVT", 4) == 0) return VisitorFormat::Ascii;
    return VisitorFormat::Unknown;
}

VisitError Visitor::nesting_too_deep() {
    return VisitError::user(fmt::format("Regions are nested deeper than {} levels.", max_depth));
}

std::expected<Visitor, VisitError> Visitor::load_from_memory(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> document = bytes;
    switch (detect_format(bytes)) {
        case VisitorFormat::Binary: {
            ByteReader reader(bytes);
            return BinaryReader::read_document(reader);
        }
        case VisitorFormat::Ascii:
            return AsciiReader::read_document(document);
        case VisitorFormat::Unknown:
            break;
    }
    return std::unexpected(errors::NotSupportedFormat{});
}

std::expected<RegionGuard, VisitError> Visitor::enter_region(std::string_view name) {
    VisitorNode& node = current_node();
    if (reading_) {
        for (const NodeHandle child : node.children) {
            if (nodes_.borrow(child).name == name) {
                current_ = child;
                ++depth_;
                return RegionGuard(*this);
            }
        }
        return std::unexpected(errors::RegionDoesNotExist{breadcrumbs() + " > " + std::string(name)});
    }
    for (const NodeHandle child : node.children) {
        if (nodes_.borrow(child).name == name)
            return std::unexpected(errors::RegionAlreadyExists{std::string(name)});
    }
    if (depth_ >= max_depth) return std::unexpected(nesting_too_deep());
    const NodeHandle child = nodes_.spawn(VisitorNode(name, current_));
    // The spawn may have moved the records: look the parent up again.
    nodes_.borrow_mut(current_).children.push_back(child);
    current_ = child;
    ++depth_;
    return RegionGuard(*this);
}

void Visitor::leave_region() {
    const NodeHandle parent = current_node().parent;
    if (parent.is_none()) common::panic(VisitError(errors::NoActiveNode{}).to_string());
    current_ = parent;
    --depth_;
}

std::string Visitor::breadcrumbs() const {
    std::vector<std::string_view> names;
    for (NodeHandle at = current_;;) {
        auto node = nodes_.try_borrow(at);
        if (!node || *node == nullptr) break;
        names.push_back((*node)->name);
        at = (*node)->parent;
    }
    std::string out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!out.empty()) out += " > ";
        out += *name;
    }
    return out;
}

VisitError Visitor::field_does_not_exist(std::string_view name) const {
    return errors::FieldDoesNotExist{breadcrumbs() + " > " + std::string(name)};
}

VisitResult Visitor::add_field(std::string_view name, FieldKind kind) {
    VisitorNode& node = current_node();
    if (node.find_field(name) != nullptr) return fail(errors::FieldAlreadyExists{std::string(name)});
    node.fields.emplace_back(name, std::move(kind));
    return {};
}

std::vector<std::string_view> Visitor::child_region_names() const {
    std::vector<std::string_view> names;
    for (const NodeHandle child : current_node().children) names.push_back(nodes_.borrow(child).name);
    return names;
}

std::expected<std::vector<std::uint8_t>, VisitError> Visitor::save_binary_to_memory() const {
    std::vector<std::uint8_t> bytes;
    if (auto written = BinaryWriter::write(*this, bytes); !written) return std::unexpected(written.error());
    return bytes;
}

VisitResult Visitor::save_binary_to_writer(std::ostream& out) const {
    auto bytes = save_binary_to_memory();
    if (!bytes) return std::unexpected(bytes.error());
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    out.flush();
    if (!out) return fail(VisitError::io("the output stream refused the write"));
    return {};
}

VisitResult Visitor::save_binary_to_file(const std::filesystem::path& path) const {
    auto bytes = save_binary_to_memory();
    if (!bytes) return std::unexpected(bytes.error());
    auto written = common::write_file_atomic(path, std::as_bytes(std::span(*bytes)));
    if (!written) return fail(VisitError::io(written.error().message));
    return {};
}

std::expected<std::string, VisitError> Visitor::save_ascii_to_string() const {
    return AsciiWriter::write(*this);
}

VisitResult Visitor::save_ascii_to_file(const std::filesystem::path& path) const {
    auto text = save_ascii_to_string();
    if (!text) return std::unexpected(text.error());
    auto written = common::write_file_atomic(path, std::string_view(*text));
    if (!written) return fail(VisitError::io(written.error().message));
    return {};
}

}  // namespace kelvane_core::visitor
