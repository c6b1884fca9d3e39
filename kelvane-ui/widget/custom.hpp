#pragma once
// A widget kind that code outside the toolkit adds (a game plug-in's gauge,
// say): the toolkit's own kinds are a closed set, so such a kind is an
// object behind this interface, made by the constructor its code registers
// under the kind's type UUID (constructors.hpp). A saved tree stores it by
// that UUID and its own data, and reading the tree makes it again through
// the registry.
//
// Its widgets fill it, as in a border without a stroke; it draws its
// background over its rectangle and then the shapes `paint` pushes, in its
// foreground brush. A widget of such a kind copies its object with `clone`.
//
// The object's code may sit in a plug-in's library that is replaced while
// the game runs: before that library closes, every widget of its kinds
// gives up its object and keeps the object's saved data
// (`UserInterface::detach_kinds`), and once the new library has registered
// its kinds the objects are made and read again (`attach_kinds`). A
// detached widget lays out and draws as one whose object adds nothing.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_ui {

class UiDrawList;

class CustomWidget {
public:
    virtual ~CustomWidget() = default;

    // The kind's type UUID, the key of its constructor.
    virtual kelvane_core::uuid::Uuid type_uuid() const = 0;
    virtual std::unique_ptr<CustomWidget> clone() const = 0;
    // Its own data, in a region `name` of its own.
    virtual kelvane_core::visitor::VisitResult visit(std::string_view name,
                                                     kelvane_core::visitor::Visitor& visitor) = 0;
    // The size its content wants within `available` (its widgets' sizes
    // count as well); none by default.
    virtual glm::vec2 measure(glm::vec2 available) const;
    // Pushes its shapes in its own coordinates, its rectangle running from
    // (0, 0) to `size`; nothing by default.
    virtual void paint(UiDrawList& list, glm::vec2 size) const;

protected:
    CustomWidget() = default;
    CustomWidget(const CustomWidget&) = default;
    CustomWidget& operator=(const CustomWidget&) = default;
};

namespace widget_kind {

// A widget of a kind from outside the toolkit. `object` is null only while
// the kind's code is away (header comment); `detached` then holds the
// object's data in the visitor's binary form and `type_uuid` its kind.
struct Custom {
    std::unique_ptr<CustomWidget> object;
    kelvane_core::uuid::Uuid type_uuid;
    std::vector<std::uint8_t> detached;

    Custom() = default;
    explicit Custom(std::unique_ptr<CustomWidget> made);
    Custom(const Custom& other);
    Custom& operator=(const Custom& other);
    Custom(Custom&&) noexcept = default;
    Custom& operator=(Custom&&) noexcept = default;
    ~Custom() = default;

    kelvane_core::uuid::Uuid kind_uuid() const { return object ? object->type_uuid() : type_uuid; }
};

}  // namespace widget_kind

}  // namespace kelvane_ui
