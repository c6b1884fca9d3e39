#pragma once
// Atomic file writes: the bytes go to a temporary file in the same folder,
// are flushed to disk, then renamed over the target. A failure at any step
// returns an error and leaves the old file whole.

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "common/error.hpp"

namespace common {

struct AtomicWriteOptions {
    bool owner_only = false;  // mode 0600: for files that hold secrets
};

// The step a test may make fail.
enum class AtomicWriteStep { open, write, sync, rename };

Result<void> write_file_atomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                               AtomicWriteOptions options = {});
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view text,
                               AtomicWriteOptions options = {});

// Test hook: when set, it is asked before each step and a `true` answer makes
// that step fail as if the system had refused it. Not thread-safe; tests only.
void set_atomic_write_fault(std::function<bool(AtomicWriteStep)> fault);

}  // namespace common
