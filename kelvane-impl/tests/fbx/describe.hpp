#pragma once
// For tests: a document tree as indented text, one record a line with its
// attributes' debug forms, so two trees compare as text and a failure shows
// where they part.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "kelvane-impl/resource/fbx/document/document.hpp"

namespace kelvane_impl::resource::fbx::testing {

inline std::string describe(const document::FbxNodeContainer& tree) {
    std::string out;
    struct Pending {
        document::Handle<document::FbxNode> node;
        int depth;
    };
    std::vector<Pending> pending{{tree.root, 0}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const auto& node = tree.get(next.node);
        std::vector<std::string> values;
        for (const auto value : node.values()) values.push_back(value.debug());
        out += fmt::format("{}{}: {}\n", std::string(static_cast<std::size_t>(next.depth) * 2, ' '),
                           node.name, fmt::join(values, ", "));
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            EXPECT_EQ(tree.get(*child).parent, next.node);
            pending.push_back({*child, next.depth + 1});
        }
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::testing
