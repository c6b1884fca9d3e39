#include "kelvane-core/variable/equality.hpp"

#include <algorithm>
#include <string_view>

namespace kelvane_core::variable {

namespace {

// The components of a path, read in place: a root "/" first when the path
// has one, then the names between separators. Empty names (repeated or
// trailing separators) are passed over, and so is "." except as the first
// component of a relative path.
class Components {
public:
    explicit Components(std::string_view text) : text_(text) {
        if (!text_.empty() && text_.front() == '/') {
            rooted_ = true;
            pending_root_ = true;
        }
    }

    // The next component, or false at the end.
    bool next(std::string_view& component) {
        if (pending_root_) {
            pending_root_ = false;
            component = "/";
            return true;
        }
        while (at_ < text_.size()) {
            const std::size_t end = std::min(text_.find('/', at_), text_.size());
            const std::string_view name = text_.substr(at_, end - at_);
            const bool first = at_ == 0;
            at_ = end + 1;
            if (name.empty()) continue;
            if (name == "." && !(first && !rooted_)) continue;
            component = name;
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool rooted_ = false;
    bool pending_root_ = false;
};

}  // namespace

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    Components left(a.native());
    Components right(b.native());
    for (;;) {
        std::string_view l;
        std::string_view r;
        const bool has_left = left.next(l);
        const bool has_right = right.next(r);
        if (has_left != has_right) return false;
        if (!has_left) return true;
        if (l != r) return false;
    }
}

}  // namespace kelvane_core::variable
