#include "kelvane-impl/resource/fbx/document/text.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace kelvane_impl::resource::fbx::document {

namespace {

// What one text value takes in the tree: the attribute, its boxed string,
// and the string's bytes when they do not fit inside it.
std::uint64_t text_value_bytes(std::size_t length) {
    const std::uint64_t inline_capacity = std::string().capacity();
    return sizeof(FbxAttribute) + sizeof(std::string) + (length > inline_capacity ? length + 1 : 0);
}

// The reader's state across lines; its buffers are reused for the whole file.
class TextReader {
public:
    explicit TextReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    FbxResult<FbxNodeContainer> read() {
        while (position_ < bytes_.size()) {
            ++line_number_;
            if (auto collected = collect_line(); !collected) return error::fail(std::move(collected.error()));
            if (line_.empty() || line_.front() == ';') continue;
            if (auto parsed = parse_line(); !parsed) return error::fail(std::move(parsed.error()));
            values_go_on_ = ends_in_comma_;
        }
        return std::move(tree_);
    }

private:
    // The next line without its whitespace outside quotes and without quotes.
    // Every byte kept goes into a name or a value of the tree, so a line
    // longer than the budget has left is refused before it is all held.
    FbxResult<void> collect_line() {
        line_.clear();
        ends_in_comma_ = false;
        bool inside_quotes = false;
        const std::uint64_t room = budget_.left();
        while (position_ < bytes_.size()) {
            const std::uint8_t c = bytes_[position_++];
            if (c == '"') {
                inside_quotes = !inside_quotes;
                ends_in_comma_ = false;
            } else if (c == '\n') {
                return {};
            } else if (inside_quotes || (c != '\t' && c != '\f' && c != '\r' && c != ' ')) {
                if (line_.size() == room) {
                    return budget_.claim(room + 1,
                                         [&] { return fmt::format("the text on line {}", line_number_); });
                }
                // Grown by doubling, but never past the room: the string's
                // own growth would take up to twice the budget for the last step.
                if (line_.size() == line_.capacity())
                    line_.reserve(
                        std::min<std::uint64_t>(room, std::max<std::size_t>(64, 2 * line_.capacity())));
                line_.push_back(static_cast<char>(c));
                ends_in_comma_ = !inside_quotes && c == ',';
            }
        }
        return {};
    }

    FbxResult<void> parse_line() {
        // A line after one that ends in a comma goes on with its values, as
        // exporters part a long list (an embedded file's base64 after
        // "Content: ,") among lines that begin with any character.
        bool value_mode = values_go_on_;
        name_.clear();
        for (std::size_t i = 0; i < line_.size(); ++i) {
            const char c = line_[i];
            // A line that opens with a number continues the values of the
            // record made last, wherever it stands in the tree.
            if (i == 0 && (c == '-' || (c >= '0' && c <= '9'))) value_mode = true;
            if (c == ':' && !value_mode) {
                if (auto made = add_node(); !made) return made;
                value_mode = true;
            } else if (c == ',') {
                if (auto flushed = flush_value(); !flushed) return flushed;
            } else if (c == '{') {
                if (!value_.empty()) {
                    if (auto flushed = flush_value(); !flushed) return flushed;
                }
                if (last_created_.is_none()) return nothing_to_attach();
                current_ = last_created_;
                current_depth_ = last_created_depth_;
            } else if (c == '}') {
                const Handle<FbxNode> parent = tree_.get(current_).parent;
                if (parent.is_none()) return nothing_to_attach();
                current_ = parent;
                --current_depth_;
            } else if (i + 1 == line_.size()) {
                value_.push_back(c);
                if (auto flushed = flush_value(); !flushed) return flushed;
            } else if (value_mode) {
                value_.push_back(c);
            } else {
                name_.push_back(c);
            }
        }
        return {};
    }

    FbxResult<void> add_node() {
        if (!common::is_utf8(name_)) return error::fail(FbxError::of(FbxError::Kind::InvalidString));
        if (current_depth_ + 1 > max_depth) return error::fail(FbxError::custom(too_deep_text));
        const Handle<FbxNode> node = tree_.nodes.spawn(FbxNode{.name = name_, .parent = current_});
        tree_.nodes.borrow_mut(current_).children.push_back(node);
        last_created_ = node;
        last_created_depth_ = current_depth_ + 1;
        name_.clear();
        return {};
    }

    // The value buffer becomes a text attribute of the record made last.
    FbxResult<void> flush_value() {
        if (!common::is_utf8(value_)) return error::fail(FbxError::of(FbxError::Kind::InvalidString));
        if (last_created_.is_none()) return nothing_to_attach();
        // Counted before the list grows: a file of commas alone must not
        // take gigabytes of empty values.
        if (auto claimed = budget_.claim(text_value_bytes(value_.size()),
                                         [&] { return fmt::format("the value on line {}", line_number_); });
            !claimed)
            return claimed;
        tree_.nodes.borrow_mut(last_created_).attributes.push_back(FbxAttribute::from_string(value_));
        value_.clear();
        return {};
    }

    std::unexpected<FbxError> nothing_to_attach() const {
        return error::fail(
            FbxError::custom(fmt::format("text FBX line {}: nothing to attach this to", line_number_)));
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::size_t line_number_ = 0;
    std::string line_;
    std::string name_;
    std::string value_;
    DecodedBudget budget_;
    FbxNodeContainer tree_ = FbxNodeContainer::with_root();
    Handle<FbxNode> current_ = tree_.root;
    std::size_t current_depth_ = 0;
    Handle<FbxNode> last_created_;
    std::size_t last_created_depth_ = 0;
    // The line read last ended in a comma outside quotes (not in an empty
    // quoted value, `P: "Path", "KString", "", ""`): its list goes on.
    bool ends_in_comma_ = false;
    bool values_go_on_ = false;
};

}  // namespace

FbxResult<FbxNodeContainer> read_text(std::span<const std::uint8_t> bytes) {
    return TextReader(bytes).read();
}

}  // namespace kelvane_impl::resource::fbx::document
