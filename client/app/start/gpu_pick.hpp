#pragma once
// Which graphics card draws the game, on a machine with more than one (an
// integrated card driving the built-in screen beside a discrete one). The
// cards are read once from the kernel's display devices (/sys/class/drm) and
// NVIDIA's per-card files (/proc/driver/nvidia/gpus); the player's choice,
// the setting `graphics_card`, is "auto" or one card's `id`; at start-up the
// chosen card becomes the drivers' render-offload variables (`DRI_PRIME` for
// Mesa, `__NV_PRIME_RENDER_OFFLOAD` and `__GLX_VENDOR_LIBRARY_NAME` for
// NVIDIA's driver), set before any window or graphics context exists.
//
//   gpu_pick::apply_choice(settings.graphics_card);       // at start-up
//   gpu_pick::label(settings.graphics_card);              // the settings row: "auto (GeForce GTX 1650)"
//   gpu_pick::choices();                                  // "auto", "0000:00:02.0", "0000:01:00.0"
//
// No graphics library is called here. Every form that reads the machine
// takes the root folder the two trees are under ("/" for the real ones),
// so that tests build fake trees; choices compare byte for byte.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/settings/prefs/pref_rows.hpp"

namespace client::app::gpu_pick {

// The card's maker, from its PCI vendor id.
enum class Vendor : std::uint8_t { Nvidia = 0, Amd = 1, Intel = 2, Other = 3 };

// "NVIDIA", "AMD", "Intel", "Other": the names the fallback labels use.
std::string_view vendor_name(Vendor vendor);

struct Card {
    std::string id;          // the device directory's name, its PCI address for a PCI card
    std::string label;       // shown to the player and in the log
    bool connected = false;  // a connector of it drives a screen
    Vendor vendor = Vendor::Other;

    friend bool operator==(const Card&, const Card&) = default;
};

// The machine's cards under `root`, in the order of their entries' names
// (card0, card1, card10, card2); an entry that cannot be read whole is left
// out, silently. Nothing is logged.
std::vector<Card> read_cards(const std::filesystem::path& root);

// The card a choice value selects among `cards`: the card of that id, else
// (for "auto" and an id no card has) the first NVIDIA card when NVIDIA's
// driver is loaded under `root`, else the first card driving a screen.
const Card* chosen(std::span<const Card> cards, std::string_view value, const std::filesystem::path& root);
// The text naming a value: "auto (label)" or "auto" for "auto", the chosen
// card's label for any other value, "auto" when no card results.
std::string label(std::span<const Card> cards, std::string_view value, const std::filesystem::path& root);
// "auto", then every card's id in list order.
std::vector<std::string> choices(std::span<const Card> cards);

// What applying a choice reads and changes of the process environment.
struct Environment {
    std::function<bool(const char* name)> has;
    std::function<void(const char* name, const std::string& value)> set;
};
// The environment of this process; a variable it fails to set stops the
// program with a sentence naming the variable, the value and the reason.
Environment process_environment();

// At start-up: leaves a start with any offload variable already set as it
// is (and reads no card); otherwise logs the chosen card and, unless it is
// the card driving a screen, sets the offload variables for it. `cards`
// is asked for the list only when it is needed.
void apply_choice(std::string_view value, const std::function<std::span<const Card>()>& cards,
                  const std::filesystem::path& root, const Environment& environment);

// The same on this machine: the card list is read from "/" once per
// process, on first use, and never again (cards plugged in later are seen
// at the next start).
std::span<const Card> cards();
const Card* chosen(std::string_view value);
std::string label(std::string_view value);
std::vector<std::string> choices();
void apply_choice(std::string_view value);

// The settings row's choices and their texts, as the menu steps and shows
// the graphics card row.
const client::settings::prefs::CardChoices& card_choices();

}  // namespace client::app::gpu_pick
