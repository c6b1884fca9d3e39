#include "kelvane-resource/state.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace kelvane_resource {

namespace {

class TextError final : public ErrorObject {
public:
    explicit TextError(std::string text) : text_(std::move(text)) {}
    std::string display() const override { return text_; }
    std::string debug() const override { return common::debug_quoted(text_); }

private:
    std::string text_;
};

class NestedError final : public ErrorObject {
public:
    explicit NestedError(LoadError inner) : inner_(std::move(inner)) {}
    std::string display() const override { return inner_.display(); }
    std::string debug() const override { return inner_.debug(); }

private:
    LoadError inner_;
};

}  // namespace

LoadError LoadError::text(std::string text) {
    return LoadError(std::make_shared<TextError>(std::move(text)));
}

LoadError LoadError::wrap(const LoadError& inner) {
    return LoadError(std::make_shared<NestedError>(inner));
}

std::string LoadError::display() const {
    return error_ ? error_->display() : "None";
}

std::string LoadError::debug() const {
    return error_ ? fmt::format("LoadError(Some({}))", error_->debug()) : "LoadError(None)";
}

std::expected<void, std::string> ResourceData::save(const std::filesystem::path& path) {
    return std::unexpected(
        fmt::format("Saving of {} is not supported!", common::debug_quoted(path.string())));
}

ResourceState ResourceState::clone() const {
    return std::visit(
        [](const auto& v) -> ResourceState {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Ok>) {
                auto copy = v.data ? v.data->try_clone_box() : nullptr;
                if (!copy) common::panic("called `Option::unwrap()` on a `None` value");
                return ResourceState(Ok{std::move(copy)});
            } else {
                return ResourceState(V(v));
            }
        },
        value_);
}

ResourceData* ResourceState::data() const {
    if (auto* ok = std::get_if<Ok>(&value_)) return ok->data.get();
    return nullptr;
}

void ResourceState::make_pending() {
    if (!is_loading()) value_ = Pending{};
}

void ResourceState::commit(ResourceState next) {
    if (next.is_loading()) common::panic("assertion failed: !matches!(state, ResourceState::Pending { .. })");
    std::vector<kelvane_core::task::Waker> wakers;
    if (auto* pending = std::get_if<Pending>(&value_)) wakers = std::move(pending->wakers);
    value_ = std::move(next.value_);
    for (auto& waker : wakers) waker.wake();
}

void ResourceState::register_waker(const kelvane_core::task::Waker& waker) {
    auto* pending = std::get_if<Pending>(&value_);
    if (pending == nullptr) return;
    if (std::ranges::none_of(pending->wakers, [&](const auto& w) { return w.will_wake(waker); }))
        pending->wakers.push_back(waker);
}

std::string ResourceState::display() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Unloaded>)
                return "Unloaded";
            else if constexpr (std::is_same_v<V, Pending>)
                return "Pending";
            else if constexpr (std::is_same_v<V, Ok>)
                return "Ok";
            else if (v.path.empty())
                return fmt::format("{} (for unknown path)", v.error.display());
            else
                return fmt::format("{} (for {})", v.error.display(), common::debug_quoted(v.path.string()));
        },
        value_);
}

std::string ResourceState::debug() const {
    if (const auto* failed = std::get_if<LoadError>(&value_))
        return fmt::format("LoadError {}: {}", failed->error.debug(),
                           common::debug_quoted(failed->path.string()));
    return display();
}

}  // namespace kelvane_resource
