#include "client/effects/wheel_effects/stats.hpp"

#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace client::effects::wheel_effects {

namespace stats_text {

constexpr std::array<std::string_view, surfaces> surface_names = {
    "asphalt", "concrete", "kerb",  "dirt", "gravel",  "grass", "turf", "sand",
    "ice",     "snow",     "metal", "wood", "plastic", "wall",  "mud"};
constexpr std::array<std::string_view, stream_count> stream_names = {"smoke", "dust", "debris", "spray",
                                                                     "sparks"};

std::string kinds(const Row& row) {
    std::string out;
    for (std::size_t c = 0; c < stream_count; ++c) {
        if (row[c] == 0) continue;
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}", stream_names[c], row[c]);
    }
    return out;
}

}  // namespace stats_text

std::string_view stream_name(Stream stream) {
    return stats_text::stream_names.at(static_cast<std::size_t>(stream));
}

void FxStats::add(game::track::SurfaceKind kind, Stream stream, std::uint32_t n, bool on_skis) {
    const auto s = static_cast<std::size_t>(kind);
    if (s >= surfaces || n == 0) return;
    particles[s][static_cast<std::size_t>(stream)] += n;
    if (on_skis) ski_particles[s][static_cast<std::size_t>(stream)] += n;
}

std::string FxStats::summary() const {
    using namespace stats_text;
    std::vector<std::string> sentences;
    for (std::size_t s = 0; s < surfaces; ++s) {
        const std::string list = kinds(particles[s]);
        if (!list.empty() || mark_metres[s] > 0.0f)
            sentences.push_back(fmt::format("{}: {}, marks {:.0f} m", surface_names[s],
                                            list.empty() ? std::string("no particles") : list,
                                            static_cast<double>(mark_metres[s])));
    }
    if (const std::string list = kinds(water); !list.empty()) sentences.push_back("in water: " + list);
    for (std::size_t s = 0; s < surfaces; ++s) {
        if (!(ski_metres[s] > 0.0f)) continue;
        const std::string list = kinds(ski_particles[s]);
        sentences.push_back(fmt::format("skis on {}: ran {:.0f} m, {}", surface_names[s],
                                        static_cast<double>(ski_metres[s]),
                                        list.empty() ? std::string("no particles") : list));
    }
    for (std::size_t s = 0; s < surfaces; ++s) {
        if (coat[s] != 0)
            sentences.push_back(fmt::format("{} flung off the tyres: {}", surface_names[s], coat[s]));
        if (tread[s] != 0)
            sentences.push_back(fmt::format("{} thrown off the treads: {}", surface_names[s], tread[s]));
    }
    if (sentences.empty()) return "no wheel effects";
    std::string out;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (i > 0) out += ". ";
        out += sentences[i];
    }
    return out;
}

}  // namespace client::effects::wheel_effects
