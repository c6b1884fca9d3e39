#include "common/tests/support/mutation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "common/tests/support/counting_allocator.hpp"

namespace common::testing {

namespace {

std::optional<double> env_number(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::strtod(text, nullptr);
}

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace

Mutator::Mutator(std::uint64_t seed, std::vector<std::string> tokens)
    : random_(seed), tokens_(std::move(tokens)) {}

std::size_t Mutator::below(std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(random_() % n);
}

Bytes Mutator::mutate(Bytes input, std::span<const Bytes> others) {
    const std::size_t rounds = 1 + below(4);
    for (std::size_t i = 0; i < rounds; ++i) mutate_once(input, others);
    return input;
}

std::string Mutator::mutate(const std::string& input, std::span<const std::string> others) {
    std::vector<Bytes> other_bytes;
    other_bytes.reserve(others.size());
    for (const std::string& o : others) other_bytes.push_back(bytes_of(o));
    const Bytes out = mutate(bytes_of(input), other_bytes);
    return std::string(out.begin(), out.end());
}

void Mutator::mutate_once(Bytes& b, std::span<const Bytes> others) {
    static constexpr std::uint8_t interesting[] = {0, 1, 2, 0x0F, 0x10, 0x7F, 0x80, 0xF0, 0xFE, 0xFF};
    const auto at_or_end = [&] { return static_cast<std::ptrdiff_t>(below(b.size() + 1)); };
    switch (below(tokens_.empty() ? 8 : 10)) {
        case 0:
            if (!b.empty()) b[below(b.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1:
            if (!b.empty()) b[below(b.size())] = interesting[below(std::size(interesting))];
            break;
        case 2:  // a count, length, index or number set to an edge value
            if (b.size() >= 8) {
                const std::size_t at = below(b.size() - 7);
                const std::uint64_t values[] = {
                    0,        1,        b.size(),   0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF,
                    1u << 16, 1u << 24, 0x7F800000, 0x4E6E6B28 /* 1e9f */};
                const std::uint64_t v = values[below(std::size(values))];
                const std::size_t width = below(2) == 0 ? 4 : 8;
                for (std::size_t k = 0; k < width; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
            break;
        case 3:
            b.resize(below(b.size() + 1));
            break;
        case 4: {
            Bytes inserted(1 + below(16));
            for (auto& x : inserted) x = static_cast<std::uint8_t>(random_());
            b.insert(b.begin() + at_or_end(), inserted.begin(), inserted.end());
            break;
        }
        case 5:
            if (!b.empty()) {
                const std::size_t at = below(b.size());
                const std::size_t n = 1 + below(std::min<std::size_t>(b.size() - at, 64));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            break;
        case 6:
            if (!b.empty()) {
                const std::size_t at = below(b.size());
                const std::size_t n = 1 + below(std::min<std::size_t>(b.size() - at, 64));
                const Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(at),
                                  b.begin() + static_cast<std::ptrdiff_t>(at + n));
                b.insert(b.begin() + at_or_end(), chunk.begin(), chunk.end());
            }
            break;
        case 7: {  // the tail of another input
            if (others.empty()) break;
            const Bytes& other = others[below(others.size())];
            const std::size_t from = below(other.size() + 1);
            b.resize(below(b.size() + 1));
            b.insert(b.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
            break;
        }
        case 8: {
            const std::string& token = tokens_[below(tokens_.size())];
            b.insert(b.begin() + at_or_end(), token.begin(), token.end());
            break;
        }
        default: {
            const std::string& token = tokens_[below(tokens_.size())];
            const std::size_t at = below(b.size() + 1);
            const std::size_t n = std::min(token.size(), b.size() - at);
            std::copy_n(token.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        }
    }
}

FuzzBudget::FuzzBudget(std::uint64_t bounded_count, std::uint64_t default_seed)
    : bounded_count_(bounded_count), seed_(default_seed), start_(std::chrono::steady_clock::now()) {
    if (const auto seconds = env_number("VELARKIN_FUZZ_SECONDS"); seconds && *seconds > 0)
        seconds_ = *seconds;
    if (const auto seed = env_number("VELARKIN_FUZZ_SEED")) seed_ = static_cast<std::uint64_t>(*seed);
}

bool FuzzBudget::another() {
    const bool more = seconds_ > 0 ? elapsed_seconds() < seconds_ : inputs_ < bounded_count_;
    if (more) ++inputs_;
    return more;
}

double FuzzBudget::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

namespace {

// Reads one input under the cap; false when it failed the test.
bool read_watched(std::string_view name, const char* what, std::uint64_t round, std::uint64_t seed,
                  const Bytes& input, const std::function<bool(const Bytes&)>& read,
                  const FuzzOptions& options, FuzzReport& report, bool& accepted) {
    const MemoryWatch watch(options.memory_cap);
    std::optional<std::string> escaped;
    try {
        accepted = read(input);
    } catch (const std::bad_alloc&) {
        escaped = "std::bad_alloc";
    } catch (const std::exception& e) {
        escaped = e.what();
    }
    report.peak_bytes = std::max(report.peak_bytes, watch.peak());
    if (escaped || watch.refused() || watch.peak() > options.memory_cap) {
        ADD_FAILURE() << "fuzz " << name << ": " << what << " " << round << " of seed " << seed << " ("
                      << input.size() << " bytes) "
                      << (watch.refused() ? "asked for more than the memory cap"
                          : escaped       ? "escaped as " + *escaped
                                          : "held more than the memory cap")
                      << "; peak " << watch.peak() << " bytes, cap " << options.memory_cap;
        return false;
    }
    return !::testing::Test::HasFatalFailure();
}

}  // namespace

FuzzReport fuzz_reader(std::string_view name, std::span<const Bytes> seeds, std::uint64_t bounded_count,
                       std::uint64_t default_seed, const std::function<bool(const Bytes&)>& read,
                       const FuzzOptions& options) {
    FuzzReport report;
    FuzzBudget budget(bounded_count, default_seed);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        bool accepted = false;
        if (!read_watched(name, "seed input", i, budget.seed(), seeds[i], read, options, report, accepted))
            return report;
        if (!accepted) {
            ADD_FAILURE() << "fuzz " << name << ": seed input " << i << " is refused";
            return report;
        }
    }

    Mutator mutator(budget.seed(), options.tokens);
    while (budget.another()) {
        const Bytes input = mutator.mutate(seeds[mutator.below(seeds.size())], seeds);
        bool accepted = false;
        if (!read_watched(name, "round", budget.inputs(), budget.seed(), input, read, options, report,
                          accepted))
            break;
        report.accepted += accepted ? 1 : 0;
    }
    report.inputs = budget.inputs();
    report.seconds = budget.elapsed_seconds();
    std::printf("fuzz %.*s: %llu inputs, %llu accepted, peak %zu bytes, %.2f s\n",
                static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(report.inputs),
                static_cast<unsigned long long>(report.accepted), report.peak_bytes, report.seconds);
    return report;
}

FuzzReport fuzz_text_reader(std::string_view name, std::span<const std::string> seeds,
                            std::uint64_t bounded_count, std::uint64_t default_seed,
                            const std::function<bool(const std::string&)>& read, const FuzzOptions& options) {
    std::vector<Bytes> seed_bytes;
    for (const std::string& s : seeds) seed_bytes.push_back(bytes_of(s));
    return fuzz_reader(
        name, seed_bytes, bounded_count, default_seed,
        [&](const Bytes& b) { return read(std::string(b.begin(), b.end())); }, options);
}

}  // namespace common::testing
