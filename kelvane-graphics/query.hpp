#pragma once
// Occlusion queries: how many samples (or whether any) passed between begin
// and end; the answer is asked for without waiting.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kelvane_graphics {

enum class QueryKind : std::uint8_t { SamplesPassed, AnySamplesPassed };

namespace query_result {
struct SamplesPassed {
    std::uint32_t count = 0;
    friend bool operator==(const SamplesPassed&, const SamplesPassed&) = default;
};
struct AnySamplesPassed {
    bool any = false;
    friend bool operator==(const AnySamplesPassed&, const AnySamplesPassed&) = default;
};
}  // namespace query_result

using QueryResult = std::variant<query_result::SamplesPassed, query_result::AnySamplesPassed>;

class GpuQueryTrait {
public:
    virtual ~GpuQueryTrait() = default;

    virtual std::string debug() const = 0;
    virtual void begin(QueryKind kind) = 0;
    virtual void end() = 0;
    // True from the first begin on.
    virtual bool is_started() const = 0;
    // None while the GPU has no answer yet, or before any begin.
    virtual std::optional<QueryResult> try_get_result() = 0;
};

using GpuQuery = std::shared_ptr<GpuQueryTrait>;

}  // namespace kelvane_graphics
