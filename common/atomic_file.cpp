#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

namespace common {
namespace {

std::function<bool(AtomicWriteStep)>& fault_hook() {
    static std::function<bool(AtomicWriteStep)> hook;
    return hook;
}

bool injected(AtomicWriteStep step) {
    auto& hook = fault_hook();
    return hook && hook(step);
}

std::string temp_name_for(const std::filesystem::path& target) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return fmt::format(".{}.{:016x}.tmp", target.filename().string(), rng());
}

std::string reason(int err) { return std::strerror(err); }

}  // namespace

void set_atomic_write_fault(std::function<bool(AtomicWriteStep)> fault) { fault_hook() = std::move(fault); }

Result<void> write_file_atomic(const std::filesystem::path& target, std::span<const std::byte> bytes,
                               AtomicWriteOptions options) {
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const auto temp = folder / temp_name_for(target);
    const mode_t mode = options.owner_only ? 0600 : 0644;

    int fd = injected(AtomicWriteStep::open) ? (errno = EACCES, -1)
                                             : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return fail(fmt::format("could not create a temporary file beside {}: {}", target.string(), reason(errno)));
    }
    auto give_up = [&](std::string what) -> Result<void> {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(fmt::format("could not write {}: {} failed: {}", target.string(), what, reason(err)));
    };

    const auto* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        if (injected(AtomicWriteStep::write)) {
            errno = ENOSPC;
            return give_up("writing");
        }
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up("writing");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (options.owner_only && ::fchmod(fd, 0600) != 0) return give_up("restricting its permissions");
    if (injected(AtomicWriteStep::sync)) {
        errno = EIO;
        return give_up("flushing");
    }
    if (::fsync(fd) != 0) return give_up("flushing");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail(fmt::format("could not write {}: closing failed: {}", target.string(), reason(err)));
    }
    const bool refuse_rename = injected(AtomicWriteStep::rename);
    if (refuse_rename || ::rename(temp.c_str(), target.c_str()) != 0) {
        int err = refuse_rename ? EXDEV : errno;
        ::unlink(temp.c_str());
        return fail(fmt::format("could not write {}: replacing the old file failed: {}", target.string(), reason(err)));
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view text,
                               AtomicWriteOptions options) {
    return write_file_atomic(target, std::as_bytes(std::span(text.data(), text.size())), options);
}

}  // namespace common
