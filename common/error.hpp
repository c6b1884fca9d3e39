#pragma once
// The error value of every fallible operation: one whole English sentence.

#include <expected>
#include <string>
#include <utility>

namespace common {

struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace common
