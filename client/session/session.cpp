#include "client/session/session.hpp"

#include <cmath>

#include "client/session/scene_build.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session {

Session::~Session() {
    // A record's parts that hold resources are released each at its own
    // place in this order, among the fields beside them.
    room.net.reset();
    identity.server_name = {};
    identity.track_path = {};
    identity.track_title = {};
    room.players = {};
    identity.pending_model.reset();
    room.room_state.reset();
    room.status.reset();
    room.watched.reset();
    track.reset();
    drawing.map_nodes.reset();
    drawing.map_extras.reset();
    drawing.drawn.reset();
    drawing.car_look.reset();
    run.reset();
    this_run.inputs = {};
    this_run.pending_hashes = {};
    own.car.reset();
    room.remotes.clear();
    notices.text = {};
    notices.split_text = {};
    this_run.countdown.grid_preview.reset();
    own.body_poses = {};
    ghosts.best_inputs.reset();
    ghosts.splits.reset();
    ghosts.race_against = {};
    ghosts.run.reset();
    ghosts.car.reset();
    ghosts.worn.reset();
    ghosts.name.reset();
    backdrop.inputs.reset();
    backdrop.run.reset();
    backdrop.car.reset();
    identity.board_track.reset();
    identity.watch_label.reset();
}

const game::race::RunState* shown_run(const Session& s) {
    return shown_run(s.run ? &*s.run : nullptr, s.backdrop);
}

const game::race::RunState* shown_run(const game::race::RunState* run, const BackdropSide& backdrop) {
    if (run == nullptr) return nullptr;
    return backdrop.run ? &*backdrop.run : run;
}

const CarNodes* shown_car(const Session& s) {
    return shown_car(s.run ? &*s.run : nullptr, s.backdrop, s.own);
}

const CarNodes* shown_car(const game::race::RunState* run, const BackdropSide& backdrop, const OwnRun& own) {
    if (run == nullptr) return nullptr;
    const std::optional<CarNodes>& car = backdrop.run ? backdrop.car : own.car;
    return car ? &*car : nullptr;
}

std::optional<CameraMode> camera_mode_named(std::string_view name) {
    if (name == "chase") return CameraMode::Chase;
    if (name == "hood") return CameraMode::Hood;
    if (name == "far") return CameraMode::Far;
    if (name == "top") return CameraMode::Top;
    if (name == "orbit") return CameraMode::Orbit;
    return std::nullopt;
}

std::uint32_t marker_color(std::uint32_t id) {
    // The last id wraps to the hue of 0 rather than overflowing.
    return hue_color(id + 1u);
}

std::uint32_t name_hue(std::string_view name) {
    std::uint32_t hash = 0;
    for (const char c : name) hash = hash * 31u + static_cast<unsigned char>(c);
    return hue_color(hash);
}

CarAppearance kept_appearance(const KeptDriver& driver) {
    return CarAppearance{name_hue(driver.name),
                         driver.name,
                         {},
                         driver.flag,
                         driver.style.value_or(game::wire::style::CarStyle{})};
}

std::uint32_t hue_color(std::uint32_t x) {
    const std::uint32_t mixed = (x * 2654435761u) >> 8;
    const double h = static_cast<double>(mixed) / 16777216.0 * 6.0;
    const double f = h - std::floor(h);
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double v = 0.9, low = 0.225, rising = (1.0 - (1.0 - f) * 0.75) * 0.9,
                 falling = (1.0 - f * 0.75) * 0.9;
    double r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = v, g = rising, b = low;
            break;
        case 1:
            r = falling, g = v, b = low;
            break;
        case 2:
            r = low, g = v, b = rising;
            break;
        case 3:
            r = low, g = falling, b = v;
            break;
        case 4:
            r = rising, g = low, b = v;
            break;
        default:
            r = v, g = low, b = falling;
            break;
    }
    const auto byte = [](double c) { return static_cast<std::uint32_t>(std::clamp(c * 255.0, 0.0, 255.0)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | 0xFF000000u;
}

void Board::take(const std::optional<std::string>& board_track, std::string_view track,
                 std::vector<game::wire::messages::BoardRow> board) {
    if (!board_track || *board_track != track) return;
    rows.clear();
    rows.reserve(board.size());
    for (auto& row : board) rows.emplace_back(std::move(row.driver), row.time);
    taken = true;
}

bool counts_down_in_room(game::wire::messages::RoomPhase phase) {
    using game::wire::messages::RoomPhase;
    return phase == RoomPhase::FreeDrive || phase == RoomPhase::WaterBreak || phase == RoomPhase::Queue ||
           phase == RoomPhase::Warmup;
}

SceneBuild& scene_build() {
    static SceneBuild build;
    return build;
}

}  // namespace client::session
