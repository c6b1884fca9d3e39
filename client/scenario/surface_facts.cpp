#include "client/scenario/surface_facts.hpp"

#include <fmt/format.h>

namespace client::scenario {

namespace {

std::string pair_text(const client::scene::surface_look::Drawn& d) {
    return fmt::format("({}, {})", d.surfaces, d.with_detail);
}

}  // namespace

void SurfaceFacts::loaded(const client::scene::surface_look::Applied& done,
                          const client::scene::surface_look::Drawn& at_load) {
    applied = done;
    counts = std::pair{at_load, at_load};
}

void SurfaceFacts::drawn(const client::scene::surface_look::Drawn& now) {
    if (!counts || counts->second != counts->first) return;
    counts->second = now;
}

std::pair<bool, std::string> surface_detail(const SurfaceFacts& facts) {
    const bool passed = facts.counts && facts.counts->second == facts.counts->first &&
                        facts.counts->first.with_detail > 0 && facts.applied &&
                        facts.applied->materials > 0 && facts.applied->surfaces > 0;
    const std::string applied =
        facts.applied
            ? fmt::format("Some(Applied {{ unnamed: {}, materials: {}, surfaces: {}, ground: {} }})",
                          facts.applied->unnamed, facts.applied->materials, facts.applied->surfaces,
                          facts.applied->ground)
            : std::string("None");
    const std::string counts = facts.counts ? fmt::format("Some(({}, {}))", pair_text(facts.counts->first),
                                                          pair_text(facts.counts->second))
                                            : std::string("None");
    return {passed,
            fmt::format("SurfaceDetail: {}, (surfaces drawn, with detail) when the track loaded and in the "
                        "first frame that differed {}",
                        applied, counts)};
}

}  // namespace client::scenario
