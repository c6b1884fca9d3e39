#pragma once
// For tests: captures what the process writes to standard output (file
// descriptor 1, where the engine log writes) while it lives. Standard output
// is a temporary in-memory file meanwhile; take() puts the real one back and
// returns what was written. One capture at a time per process; anything the
// test framework prints meanwhile is captured too, so check after take().

#include <string>
#include <vector>

namespace kelvane_core::testing {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture (once) and returns everything written during it.
    std::string take();

private:
    int saved_stdout_ = -1;
    int capture_ = -1;
    std::string taken_;
};

// The lines of captured text, each with its line feed removed; a last line
// without one is kept as it is.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace kelvane_core::testing
