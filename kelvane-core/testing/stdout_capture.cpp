#include "kelvane-core/testing/stdout_capture.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_core::testing {
namespace {

[[noreturn]] void fail(const char* what) {
    common::panic(fmt::format("standard output capture: {} failed: {}", what, std::strerror(errno)));
}

}  // namespace

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    capture_ = ::memfd_create("stdout-capture", MFD_CLOEXEC);
    if (capture_ < 0) fail("memfd_create");
    saved_stdout_ = ::dup(STDOUT_FILENO);
    if (saved_stdout_ < 0) fail("dup");
    if (::dup2(capture_, STDOUT_FILENO) < 0) fail("dup2");
}

StdoutCapture::~StdoutCapture() {
    take();
}

std::string StdoutCapture::take() {
    if (capture_ < 0) return taken_;
    std::fflush(stdout);
    if (::dup2(saved_stdout_, STDOUT_FILENO) < 0) fail("dup2");
    ::close(saved_stdout_);
    off_t at = 0;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::pread(capture_, buffer, sizeof buffer, at);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("pread");
        }
        if (got == 0) break;
        taken_.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    ::close(capture_);
    capture_ = -1;
    return taken_;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kelvane_core::testing
