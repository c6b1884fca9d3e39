#pragma once
// A user interface as a resource: a widget tree kept in a ".ui" file in the
// toolkit's visitor form (root region "UserInterface"), which game code
// clones into a live interface. Resource references inside (fonts,
// textures, materials) are tied to the manager the loader was given, and
// widgets of kinds from outside the toolkit are made through the widget
// constructors it was given (constructors.hpp).

#include <memory>
#include <string>
#include <vector>

#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-ui/widget/constructors.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kelvane_ui {

class UserInterfaceData final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_ui::UserInterface";
    static kelvane_resource::Uuid data_type_uuid();

    UserInterfaceData() : ui(glm::vec2(100.0f, 100.0f)) {}
    explicit UserInterfaceData(UserInterface from) : ui(std::move(from)) {}

    UserInterface ui;

    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override {
        return ui.visit(name, visitor);
    }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override {
        return std::make_unique<UserInterfaceData>(ui.clone_tree());
    }
};

// Reads ".ui" files (any letter case); a file that does not read, whose
// tree fails the interface's checks, or that holds a widget of a kind the
// constructors do not know (any more), fails with the reason.
class UserInterfaceLoader final : public kelvane_resource::ResourceLoader {
public:
    UserInterfaceLoader(kelvane_resource::ResourceManager manager,
                        std::shared_ptr<WidgetConstructorContainer> constructors)
        : manager_(std::move(manager)), constructors_(std::move(constructors)) {}
    std::vector<std::string> extensions() const override { return {"ui"}; }
    kelvane_resource::Uuid data_type_uuid() const override { return UserInterfaceData::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;

private:
    kelvane_resource::ResourceManager manager_;
    std::shared_ptr<WidgetConstructorContainer> constructors_;
};

// Reads a user interface from the bytes of a ".ui" file. Without widget
// constructors a widget of a kind from outside the toolkit does not read.
std::expected<UserInterface, std::string> read_user_interface(
    std::span<const std::uint8_t> bytes, const kelvane_resource::ResourceManager& manager,
    const std::shared_ptr<WidgetConstructorContainer>& constructors = nullptr);

// The loader (over `constructors`, or the toolkit's own kinds alone) and the
// constructor of user-interface data.
void register_user_interfaces(kelvane_resource::ResourceManager& manager,
                              std::shared_ptr<WidgetConstructorContainer> constructors = nullptr);

}  // namespace kelvane_ui
