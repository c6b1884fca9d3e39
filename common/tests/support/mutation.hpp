#pragma once
// Seeded mutation of outside bytes, shared by every library's fuzz tests: a
// reader is fed its own good inputs changed a little (bits flipped, edge
// values written over counts and lengths, bytes cut, inserted, repeated or
// spliced from another input, tokens of the format dropped in), so that it
// meets inputs that are almost right, where its checks matter most.
//
// A run is bounded: a fixed count of inputs per reader, each under a memory
// cap (see `fuzz_reader`). VELARKIN_FUZZ_SECONDS=<n> runs each reader for n
// seconds instead and VELARKIN_FUZZ_SEED picks another sequence, for long
// campaigns by hand (scripts/fuzz).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common::testing {

using Bytes = std::vector<std::uint8_t>;

class Mutator {
public:
    // `tokens` are pieces of the format (JSON punctuation, keywords, magic
    // words) that mutations may insert or write over the input.
    explicit Mutator(std::uint64_t seed, std::vector<std::string> tokens = {});

    // A number below n (0 when n is 0).
    std::size_t below(std::size_t n);

    // One to four mutations of `input`; `others` lend their tails to splices.
    Bytes mutate(Bytes input, std::span<const Bytes> others);
    std::string mutate(const std::string& input, std::span<const std::string> others);

private:
    void mutate_once(Bytes& b, std::span<const Bytes> others);

    std::mt19937_64 random_;
    std::vector<std::string> tokens_;
};

// How long a fuzz run goes: `bounded_count` inputs, or as many as fit in
// VELARKIN_FUZZ_SECONDS when that is set; the seed is VELARKIN_FUZZ_SEED when
// set, else `default_seed`.
class FuzzBudget {
public:
    FuzzBudget(std::uint64_t bounded_count, std::uint64_t default_seed);

    std::uint64_t seed() const { return seed_; }
    // Whether another input may run; counts it when so.
    bool another();
    std::uint64_t inputs() const { return inputs_; }
    double elapsed_seconds() const;

private:
    std::uint64_t bounded_count_;
    std::uint64_t seed_;
    double seconds_ = 0;  // 0: bounded by the count
    std::uint64_t inputs_ = 0;
    std::chrono::steady_clock::time_point start_;
};

// The default memory cap of one input: the most a reader may hold at once
// while reading it.
inline constexpr std::size_t default_fuzz_memory_cap = std::size_t{64} << 20;

struct FuzzReport {
    std::uint64_t inputs = 0;    // mutated inputs read
    std::uint64_t accepted = 0;  // of which the reader took
    std::size_t peak_bytes = 0;  // the most one input made the reader hold
    double seconds = 0;
};

struct FuzzOptions {
    std::size_t memory_cap = default_fuzz_memory_cap;
    std::vector<std::string> tokens;  // see Mutator
};

// Feeds `read` every seed, then mutated seeds within the budget of
// `bounded_count` inputs, each read under a memory watch that refuses (as
// std::bad_alloc) whatever would pass the cap. `read` says whether it took the
// input and may make test assertions of its own. Every seed must be taken; an
// input that escapes as an exception or passes the cap fails the test, naming
// the reader, the round and the seed. The report is also printed, as
// "fuzz <name>: <inputs> inputs, <accepted> accepted, peak <bytes> bytes, <seconds> s".
FuzzReport fuzz_reader(std::string_view name, std::span<const Bytes> seeds, std::uint64_t bounded_count,
                       std::uint64_t default_seed, const std::function<bool(const Bytes&)>& read,
                       const FuzzOptions& options = {});

// The same for readers of text.
FuzzReport fuzz_text_reader(std::string_view name, std::span<const std::string> seeds,
                            std::uint64_t bounded_count, std::uint64_t default_seed,
                            const std::function<bool(const std::string&)>& read,
                            const FuzzOptions& options = {});

}  // namespace common::testing
