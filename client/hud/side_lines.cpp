#include "client/hud/side_lines.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/utf8.hpp"
#include "game/race/campaign.hpp"
#include "game/race/tier.hpp"

namespace client::hud {

using common::OwnText;

namespace side_lines_detail {

constexpr Color HEADING_COLOUR{235, 235, 235, 255};
constexpr Color CURRENT_COLOUR{156, 242, 58, 255};
constexpr Color OTHER_COLOUR{185, 190, 200, 255};

// A track needs this many tier votes before they decide its tier.
constexpr std::uint64_t VOTES_THAT_COUNT = 10;

std::optional<std::size_t> voted_tier(const TierVotes& counts) {
    std::uint64_t total = 0;
    for (const std::uint32_t c : counts) total += c;
    if (total < VOTES_THAT_COUNT) return std::nullopt;
    const std::uint64_t half = total - total / 2;
    std::uint64_t sum = 0;
    for (std::size_t tier = 0; tier < counts.size(); ++tier) {
        sum += counts[tier];
        if (sum >= half) return tier;
    }
    return std::nullopt;
}

std::optional<std::size_t> listed_tier(const std::string& track) {
    const game::race::TierLists& lists = game::race::circuit::tiers();
    for (std::size_t tier = 0; tier < lists.size(); ++tier)
        if (std::ranges::find(lists[tier], track) != lists[tier].end()) return tier;
    return std::nullopt;
}

OwnText tier_text(std::optional<std::size_t> tier) {
    static const std::array<OwnText, 5> names{"Easy", "Medium", "Hard", "Expert", "Extreme"};
    if (!tier || *tier >= game::race::tier_names.size() || *tier >= names.size()) return {};
    return names[*tier];
}

// A track's title from its files, or the id the server sent: its cut.
OwnText track_title(const std::string& id) {
    for (const client::content::CampaignMap& map : client::content::campaign::maps())
        if (map.id == id) return common::ShownText::cut(map.name);
    return common::ShownText::cut(id);
}

void add_run(Colored& to, const OwnText& piece, Color colour) {
    const auto begin = static_cast<std::uint32_t>(count_characters(to.text));
    to.text += piece;
    to.colors.push_back({begin, static_cast<std::uint32_t>(count_characters(to.text)), colour});
}

// The wheel's surface as the overlay names it: the HUD's word, with the
// British "kerb".
OwnText debug_surface(std::uint8_t surface) {
    const OwnText word = surface_word(surface);
    return word == "curb" ? OwnText("kerb") : word;
}

}  // namespace side_lines_detail

OwnText free_camera_hint(bool gamepad, const FreeCameraKeys& k) {
    if (gamepad)
        return OwnText::format(
            "Free camera: the left stick flies, the right stick looks, the triggers go up and down, {} for "
            "speed\n{} returns to the car",
            k.fast, k.free_camera);
    return OwnText::format(
        "Free camera: {} {} {} {} to fly, {} and {} up and down, {} for speed, hold a mouse button to "
        "look\n{} "
        "returns to the car",
        k.throttle, k.steer_left, k.brake, k.steer_right, k.shift_down, k.shift_up, k.fast, k.free_camera);
}

OwnText finished_prefix(bool next_track, bool watching, const OwnText& next_key, const OwnText& restart_key) {
    if (watching) return {};
    if (next_track) return OwnText::format("{} next track, {} drive again, ", next_key, restart_key);
    return OwnText::format("{} drive again, ", restart_key);
}

OwnText idle_camera_hint(bool finished, const OwnText& prefix, const OwnText& free_camera_key) {
    if (finished)
        return OwnText::format("{}any other key returns to the car, {} for the free camera", prefix,
                               free_camera_key);
    return OwnText::format("Press any key to drive, {} for the free camera", free_camera_key);
}

Colored circuit_block(std::span<const common::ShownText> tracks, const std::optional<std::string>& current,
                      const OwnText& heading, const std::map<std::string, TierVotes>* votes) {
    using namespace side_lines_detail;
    Colored block;
    // The heading can carry the room's note and a row the id of a track
    // this build does not know, both the server's words: the note goes on in
    // rows of its own and a title is cut as the map line cuts it, so the
    // block keeps to its corner.
    add_run(block, OwnText::format("{}\n", broken_text(heading, CIRCUIT_ROW_LETTERS)), HEADING_COLOUR);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string& track = tracks[i].text();
        std::optional<std::size_t> tier;
        if (votes)
            if (const auto found = votes->find(track); found != votes->end())
                tier = voted_tier(found->second);
        if (!tier) tier = listed_tier(track);
        const bool here = current && *current == track;
        add_run(block,
                OwnText::format("{} {:<8} {}", here ? OwnText(">") : OwnText(" "), tier_text(tier),
                                truncate_name(track_title(track), MAP_TITLE_LETTERS)),
                here ? CURRENT_COLOUR : OTHER_COLOUR);
        if (i + 1 < tracks.size()) block.text += "\n";
    }
    return block;
}

OwnText debug_text(const DebugFrame& f, const DebugNet& n, const DebugCar& c) {
    using namespace side_lines_detail;
    OwnText text = OwnText::format(
        "frame {:.1f}ms {:.0f}fps  worst {:.0f}ms  hitches {}  physics {:.2f}ms x{}  draw {:.2f}ms  gpu "
        "{:.2f}ms  ui {:.2f}ms  plugin {:.2f}ms  {} draws  load {}\n",
        f.frame_ms, f.fps, f.worst_ms, f.hitches, f.physics_ms, f.physics_steps, f.draw_ms, f.gpu_ms, f.ui_ms,
        f.plugin_ms, f.draws, f.load ? OwnText::format("{:.1f}", *f.load) : OwnText("n/a"));
    text +=
        OwnText::format("tick {}  run {}  acked lag {}  ping {} ms  players {}  net in {} KB out {} KB\n", n.tick,
                    n.run, n.acked_lag, n.ping_ms, n.players, n.bytes_in / 1024, n.bytes_out / 1024);
    text += OwnText::format("pos {:.1f} {:.1f} {:.1f}  vel {:.1f} {:.1f} {:.1f}\n", c.position[0], c.position[1],
                        c.position[2], c.velocity[0], c.velocity[1], c.velocity[2]);
    text += OwnText::format("clutch {} torque {:.0f}  shift {:.2f}  downforce {:.0f} N  impact {:.0f}\n",
                        c.clutch_locked ? OwnText("locked") : OwnText("slip"), c.torque, c.shift, c.downforce, c.impact);
    for (std::size_t i = 0; i < c.wheels.size(); ++i) {
        const DebugWheel& w = c.wheels[i];
        text += OwnText::format(
            "w{} {} load {:>5.0f} k {:+.3f} a {:+.3f} use {:.2f} fx {:>6.0f} fy {:>6.0f} trv {:+.3f} w "
            "{:>6.1f} "
            "{}\n",
            i, debug_surface(w.surface), w.load, w.slip_ratio, w.slip_angle, w.grip_use, w.fx, w.fy, w.travel,
            w.wheel_speed, w.on_ground ? OwnText("on") : OwnText("air"));
    }
    return text;
}

std::size_t tab_rows(float window_height, float s) {
    const float fit = std::floor((window_height - 100.0f * s) / (26.4f * s));
    const std::size_t rows = fit > 9.0f ? static_cast<std::size_t>(fit) - 9 : 0;
    return rows < 3 ? 2 : rows;
}

OwnText tab_hint(bool gamepad, const OwnText& mute_key) {
    if (gamepad) return OwnText::format("D-pad up and down pick a driver, {} mutes or unmutes them", mute_key);
    return OwnText::format("Up and Down pick a driver, {} mutes or unmutes them", mute_key);
}

TabSize tab_size(std::string_view text, float window_width, float s) {
    std::size_t longest = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        longest = std::max(longest, count_characters(text.substr(at, end - at)));
        at = end + 1;
    }
    TabSize size;
    size.unit = text.empty() ? 1.0f : std::max(static_cast<float>(longest) * 22.0f * 0.61f * s, 1.0f);
    size.size = std::min((window_width - 48.0f * s) / size.unit, 1.0f);
    return size;
}

VoiceTexts voice_texts(OwnText countdown, const std::optional<VoiceShown>& voice) {
    VoiceTexts texts;
    texts.countdown = std::move(countdown);
    if (!voice) return texts;
    if (voice->graphic == 2 && texts.countdown.empty())
        texts.countdown = voice->chunk.ascii_upper();
    if (voice->graphic == 3) texts.notice = voice->words;
    return texts;
}

}  // namespace client::hud
