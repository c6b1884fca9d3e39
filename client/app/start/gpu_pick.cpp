#include "client/app/start/gpu_pick.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "common/words.hpp"

namespace client::app::gpu_pick {

namespace gpu_pick_detail {

namespace fs = std::filesystem;

constexpr std::string_view LOG = "velarkin_client::gpu_pick";

// A file the kernel answers under /sys or /proc (a card's vendor, its
// connector's status, the driver's information page): a page of text at
// most, and reported as 4096 or 0 bytes long whatever it holds. None when it
// cannot be read.
constexpr std::uint64_t MAX_SYSTEM_FILE_BYTES = std::uint64_t{64} << 10;

std::optional<std::string> read_file(const fs::path& path) {
    auto bytes = common::read_whole_text(path, MAX_SYSTEM_FILE_BYTES);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// "0x10de\n" → 0x10DE; none for anything that is not a 16-bit hexadecimal
// number once the white space and every leading "0x" are gone.
std::optional<std::uint16_t> parse_vendor(std::string_view text) {
    text = common::trim_white_space(text);
    while (text.starts_with("0x")) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

Vendor vendor_of(std::uint16_t id) {
    switch (id) {
        case 0x10DE:
            return Vendor::Nvidia;
        case 0x1002:
            return Vendor::Amd;
        case 0x8086:
            return Vendor::Intel;
        default:
            return Vendor::Other;
    }
}

// "card" and one or more ASCII digits.
bool card_entry(std::string_view name) {
    if (!name.starts_with("card") || name.size() == 4) return false;
    return std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool connected(const fs::path& drm, std::string_view card, const std::vector<std::string>& names) {
    const std::string prefix = std::string(card) + "-";
    for (const std::string& name : names) {
        if (!name.starts_with(prefix)) continue;
        const std::optional<std::string> status = read_file(drm / name / "status");
        if (status && common::trim_white_space(*status) == "connected") return true;
    }
    return false;
}

// NVIDIA's "Model:" line: a label (maybe empty) when the file has one.
std::optional<std::string> nvidia_model(const fs::path& root, std::string_view id) {
    const std::optional<std::string> info =
        read_file(root / "proc/driver/nvidia/gpus" / std::string(id) / "information");
    if (!info) return std::nullopt;
    std::string_view rest = *info;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("Model:")) return std::string(common::trim_white_space(line.substr(6)));
    }
    return std::nullopt;
}

std::string card_label(const fs::path& root, const fs::path& device, std::string_view id, Vendor vendor) {
    if (std::optional<std::string> model = nvidia_model(root, id)) return std::move(*model);
    if (const std::optional<std::string> product = read_file(device / "product_name")) {
        const std::string_view name = common::trim_white_space(*product);
        if (!name.empty()) return std::string(name);
    }
    return fmt::format("{} graphics", vendor_name(vendor));
}

bool nvidia_driver(const fs::path& root) {
    std::error_code error;
    (void)fs::status(root / "proc/driver/nvidia/gpus", error);
    return !error;
}

}  // namespace gpu_pick_detail

std::string_view vendor_name(Vendor vendor) {
    switch (vendor) {
        case Vendor::Nvidia:
            return "NVIDIA";
        case Vendor::Amd:
            return "AMD";
        case Vendor::Intel:
            return "Intel";
        case Vendor::Other:
            break;
    }
    return "Other";
}

std::vector<Card> read_cards(const std::filesystem::path& root) {
    using namespace gpu_pick_detail;
    const fs::path drm = root / "sys/class/drm";
    std::error_code error;
    fs::directory_iterator it(drm, error);
    if (error) return {};
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        names.push_back(common::lossy_utf8(it->path().filename().native()));
    }
    std::sort(names.begin(), names.end());

    std::vector<Card> cards;
    for (const std::string& name : names) {
        if (!card_entry(name)) continue;
        std::error_code resolved_error;
        const fs::path device = fs::canonical(drm / name / "device", resolved_error);
        if (resolved_error) continue;
        const fs::path last = device.filename();
        if (last.empty() || last == "." || last == "..") continue;
        const std::optional<std::string> vendor_text = read_file(device / "vendor");
        if (!vendor_text) continue;
        const std::optional<std::uint16_t> vendor_id = parse_vendor(*vendor_text);
        if (!vendor_id) continue;
        Card card;
        card.id = common::lossy_utf8(last.native());
        card.vendor = vendor_of(*vendor_id);
        card.connected = connected(drm, name, names);
        card.label = card_label(root, device, card.id, card.vendor);
        cards.push_back(std::move(card));
    }

    // Cards of one model are told apart by their ids, the first one too.
    std::vector<std::string> labels;
    for (const Card& card : cards) labels.push_back(card.label);
    for (Card& card : cards)
        if (std::count(labels.begin(), labels.end(), card.label) >= 2)
            card.label = fmt::format("{} ({})", card.label, card.id);
    return cards;
}

const Card* chosen(std::span<const Card> cards, std::string_view value, const std::filesystem::path& root) {
    using namespace gpu_pick_detail;
    if (value != "auto")
        for (const Card& card : cards)
            if (card.id == value) return &card;
    if (nvidia_driver(root))
        for (const Card& card : cards)
            if (card.vendor == Vendor::Nvidia) return &card;
    for (const Card& card : cards)
        if (card.connected) return &card;
    return nullptr;
}

std::string label(std::span<const Card> cards, std::string_view value, const std::filesystem::path& root) {
    const Card* card = chosen(cards, value, root);
    if (card == nullptr) return "auto";
    if (value == "auto") return fmt::format("auto ({})", card->label);
    return card->label;
}

std::vector<std::string> choices(std::span<const Card> cards) {
    std::vector<std::string> out{"auto"};
    for (const Card& card : cards) out.push_back(card.id);
    return out;
}

Environment process_environment() {
    return {
        .has = [](const char* name) { return std::getenv(name) != nullptr; },
        .set =
            [](const char* name, const std::string& value) {
                if (::setenv(name, value.c_str(), 1) != 0)
                    common::panic(fmt::format("cannot set the environment variable {} to {}: {}", name, value,
                                              std::strerror(errno)));
            },
    };
}

void apply_choice(std::string_view value, const std::function<std::span<const Card>()>& cards,
                  const std::filesystem::path& root, const Environment& environment) {
    using namespace gpu_pick_detail;
    for (const char* name : {"__NV_PRIME_RENDER_OFFLOAD", "__GLX_VENDOR_LIBRARY_NAME", "DRI_PRIME"}) {
        if (!environment.has(name)) continue;
        common::log::info(LOG, "graphics card: the offload variables the game was started with");
        return;
    }
    const Card* card = chosen(cards(), value, root);
    if (card == nullptr) return;
    common::log::info(LOG, "graphics card: {} ({})", card->label, card->id);
    if (card->connected) return;
    if (card->vendor == Vendor::Nvidia) {
        environment.set("__NV_PRIME_RENDER_OFFLOAD", "1");
        environment.set("__GLX_VENDOR_LIBRARY_NAME", "nvidia");
        return;
    }
    std::string pci = card->id;
    std::replace(pci.begin(), pci.end(), ':', '_');
    std::replace(pci.begin(), pci.end(), '.', '_');
    environment.set("DRI_PRIME", "pci-" + pci);
}

std::span<const Card> cards() {
    // Built once, by whichever caller comes first; read without a lock after.
    static const std::vector<Card> list = read_cards("/");
    return list;
}

const Card* chosen(std::string_view value) {
    return chosen(cards(), value, "/");
}

std::string label(std::string_view value) {
    return label(cards(), value, "/");
}

std::vector<std::string> choices() {
    return choices(cards());
}

void apply_choice(std::string_view value) {
    apply_choice(
        value, [] { return cards(); }, "/", process_environment());
}

const client::settings::prefs::CardChoices& card_choices() {
    static const client::settings::prefs::CardChoices offered{
        .choices = choices(),
        .label = [](std::string_view value) { return label(value); },
    };
    return offered;
}

}  // namespace client::app::gpu_pick
