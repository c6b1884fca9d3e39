#pragma once
// A non-owning reference to something callable: two words, no allocation.
// Reflection hands its views to callbacks taken this way; the callee calls
// them before it returns, so the referenced callable (often a lambda written
// at the call) outlives every call. Never keep a FunctionRef past the call
// that received it.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kelvane_core::reflect {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& callable)
    noexcept  // NOLINT: converting on purpose, like a function parameter
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_(&call_object<std::remove_reference_t<F>>) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    // Arguments travel by reference: a view handed on is not copied again.
    template <class F>
    static R call_object(void* object, Args&&... args) {
        return std::invoke(*static_cast<F*>(object), std::forward<Args>(args)...);
    }

    void* object_;
    R (*call_)(void*, Args&&...);
};

}  // namespace kelvane_core::reflect
