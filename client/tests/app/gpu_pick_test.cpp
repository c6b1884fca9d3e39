// The graphics card choice over fake machines: display-device trees and
// NVIDIA driver files built in a temporary folder, read as the game reads
// /sys/class/drm and /proc/driver/nvidia; the choice resolved, named and
// turned into offload variables in a recorded environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/app/start/gpu_pick.hpp"
#include "client/tests/app/support/start_support.hpp"

namespace client::app::gpu_pick {
namespace {

namespace fs = std::filesystem;

// A machine's two trees under a folder of its own.
class FakeMachine {
public:
    FakeMachine() { fs::create_directories(drm()); }

    const fs::path& root() const { return folder_.path(); }
    fs::path drm() const { return root() / "sys/class/drm"; }

    // A card entry whose device link leads to the device folder `id`, with
    // its vendor file (none when empty) and product name (none when empty).
    FakeMachine& card(const std::string& entry, const std::string& id, const std::string& vendor,
                      const std::string& product = {}) {
        const fs::path device = root() / "sys/devices/pci0000:00" / id;
        fs::create_directories(device);
        if (!vendor.empty()) write(device / "vendor", vendor);
        if (!product.empty()) write(device / "product_name", product);
        fs::create_directories(drm() / entry);
        fs::create_directory_symlink(device, drm() / entry / "device");
        return *this;
    }
    // A card entry whose device link leads nowhere.
    FakeMachine& broken_card(const std::string& entry) {
        fs::create_directories(drm() / entry);
        fs::create_directory_symlink(root() / "sys/devices/gone", drm() / entry / "device");
        return *this;
    }
    FakeMachine& entry(const std::string& name) {
        fs::create_directories(drm() / name);
        return *this;
    }
    FakeMachine& connector(const std::string& name, const std::string& status) {
        fs::create_directories(drm() / name);
        write(drm() / name / "status", status);
        return *this;
    }
    FakeMachine& nvidia_driver() {
        fs::create_directories(root() / "proc/driver/nvidia/gpus");
        return *this;
    }
    FakeMachine& nvidia_information(const std::string& id, const std::string& text) {
        fs::create_directories(root() / "proc/driver/nvidia/gpus" / id);
        write(root() / "proc/driver/nvidia/gpus" / id / "information", text);
        return *this;
    }

private:
    static void write(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    testing::TempFolder folder_{"velarkin-gpu-pick"};
};

// An environment kept in a map, with the order variables were set in.
struct RecordedEnvironment {
    std::map<std::string, std::string> variables;
    std::vector<std::string> set_order;

    Environment access() {
        return {.has = [this](const char* name) { return variables.contains(name); },
                .set =
                    [this](const char* name, const std::string& value) {
                        variables[name] = value;
                        set_order.push_back(name);
                    }};
    }
};

std::vector<std::string> ids(const std::vector<Card>& cards) {
    std::vector<std::string> out;
    for (const Card& c : cards) out.push_back(c.id);
    return out;
}

TEST(GpuPickCards, EntriesAreReadInNameOrderAndOnlyCardsCount) {
    FakeMachine m;
    m.card("card2", "0000:00:02.0", "0x8086\n")
        .card("card10", "0000:10:00.0", "0x1002\n")
        .card("card0", "0000:00:00.0", "0x8086\n")
        .card("card1", "0000:01:00.0", "0x10de\n")
        .entry("card")
        .connector("card0-eDP-1", "connected\n")
        .entry("renderD128")
        .entry("cardX")
        .entry("version");
    const std::vector<Card> cards = read_cards(m.root());
    EXPECT_EQ(ids(cards),
              (std::vector<std::string>{"0000:00:00.0", "0000:01:00.0", "0000:10:00.0", "0000:00:02.0"}));
}

TEST(GpuPickCards, VendorsConnectorsAndLabelsByTable) {
    struct Case {
        const char* what;
        void (*build)(FakeMachine&);
        std::vector<Card> cards;
    };
    const std::vector<Case> cases{
        {"a vendor with a line feed, without the prefix, with the prefix twice",
         [](FakeMachine& m) {
             m.card("card0", "a", "0x10de\n").card("card1", "b", "10DE").card("card2", "c", "0x0x10de");
         },
         {{"a", "NVIDIA graphics (a)", false, Vendor::Nvidia},
          {"b", "NVIDIA graphics (b)", false, Vendor::Nvidia},
          {"c", "NVIDIA graphics (c)", false, Vendor::Nvidia}}},
        {"a vendor of only 0x, above 0xFFFF, not hexadecimal, or no vendor file: left out",
         [](FakeMachine& m) {
             m.card("card0", "a", "0x")
                 .card("card1", "b", "0x10000")
                 .card("card2", "c", "0x10dg")
                 .card("card3", "d", "")
                 .card("card4", "e", " 0x1002 \n");
         },
         {{"e", "AMD graphics", false, Vendor::Amd}}},
        {"a device link that leads nowhere: left out",
         [](FakeMachine& m) { m.broken_card("card0").card("card1", "b", "0x8086", "UHD Graphics 620\n"); },
         {{"b", "UHD Graphics 620", false, Vendor::Intel}}},
        {"Intel, AMD and any other maker",
         [](FakeMachine& m) {
             m.card("card0", "a", "0x8086").card("card1", "b", "0x1002").card("card2", "c", "0x1af4");
         },
         {{"a", "Intel graphics", false, Vendor::Intel},
          {"b", "AMD graphics", false, Vendor::Amd},
          {"c", "Other graphics", false, Vendor::Other}}},
        {"one connector disconnected and one connected; card10's connector is not card1's",
         [](FakeMachine& m) {
             m.card("card1", "a", "0x8086", "Iris")
                 .connector("card1-DP-1", "disconnected\n")
                 .connector("card1-HDMI-A-1", "connected\n")
                 .card("card10", "b", "0x1002", "Radeon")
                 .card("card2", "c", "0x1002", "Vega")
                 .connector("card10-DP-1", "connected")
                 .connector("card2-DP-1", "unknown\n");
         },
         {{"a", "Iris", true, Vendor::Intel},
          {"b", "Radeon", true, Vendor::Amd},
          {"c", "Vega", false, Vendor::Amd}}},
        {"NVIDIA's model line before the product name, for any maker; a blank model line an empty label",
         [](FakeMachine& m) {
             m.card("card0", "0000:01:00.0", "0x10de", "ignored")
                 .nvidia_information("0000:01:00.0",
                                     "IRQ:  42\r\nModel: \t\tGeForce GTX 1650\r\nBus Type: PCIe\n")
                 .card("card1", "0000:02:00.0", "0x10de", "not this either")
                 .nvidia_information("0000:02:00.0", "Model:   \n")
                 .card("card2", "0000:03:00.0", "0x1002", "Radeon")
                 .nvidia_information("0000:03:00.0", "IRQ: 1\n");
         },
         {{"0000:01:00.0", "GeForce GTX 1650", false, Vendor::Nvidia},
          {"0000:02:00.0", "", false, Vendor::Nvidia},
          {"0000:03:00.0", "Radeon", false, Vendor::Amd}}},
        {"an empty product name falls back on the maker",
         [](FakeMachine& m) { m.card("card0", "a", "0x1002", " \n"); },
         {{"a", "AMD graphics", false, Vendor::Amd}}},
        {"two cards of one model both get their ids; a third keeps its label",
         [](FakeMachine& m) {
             m.card("card0", "0000:01:00.0", "0x1002", "Radeon RX 580")
                 .card("card1", "0000:02:00.0", "0x1002", "Radeon RX 580")
                 .card("card2", "0000:00:02.0", "0x8086", "UHD Graphics 630");
         },
         {{"0000:01:00.0", "Radeon RX 580 (0000:01:00.0)", false, Vendor::Amd},
          {"0000:02:00.0", "Radeon RX 580 (0000:02:00.0)", false, Vendor::Amd},
          {"0000:00:02.0", "UHD Graphics 630", false, Vendor::Intel}}},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        c.build(m);
        EXPECT_EQ(read_cards(m.root()), c.cards) << c.what;
    }
}

TEST(GpuPickCards, AMachineWithoutDisplayDevicesHasNoCards) {
    FakeMachine m;
    fs::remove_all(m.drm());
    EXPECT_TRUE(read_cards(m.root()).empty());
    const std::vector<Card> none;
    EXPECT_EQ(choices(none), std::vector<std::string>{"auto"});
    EXPECT_EQ(label(none, "auto", m.root()), "auto");
    EXPECT_EQ(label(none, "0000:01:00.0", m.root()), "auto");
    EXPECT_EQ(chosen(none, "auto", m.root()), nullptr);
}

TEST(GpuPickChoice, ChosenCardAndItsTextByTable) {
    const std::vector<Card> laptop{{"0000:00:02.0", "UHD Graphics 620", true, Vendor::Intel},
                                   {"0000:01:00.0", "GeForce MX150", false, Vendor::Nvidia}};
    const std::vector<Card> desktop{{"0000:00:02.0", "UHD Graphics 630", false, Vendor::Intel},
                                    {"0000:03:00.0", "Radeon RX 580", true, Vendor::Amd}};
    const std::vector<Card> unplugged{{"0000:00:02.0", "UHD Graphics 630", false, Vendor::Intel}};
    struct Case {
        const char* what;
        const std::vector<Card>* cards;
        bool nvidia_driver;
        std::string value;
        std::optional<std::string> card;  // its id
        std::string label;
    };
    const std::vector<Case> cases{
        {"auto with NVIDIA's driver: the NVIDIA card", &laptop, true, "auto", "0000:01:00.0",
         "auto (GeForce MX150)"},
        {"auto without it: the card driving the screen", &laptop, false, "auto", "0000:00:02.0",
         "auto (UHD Graphics 620)"},
        {"NVIDIA's driver but no NVIDIA card: the screen's card", &desktop, true, "auto", "0000:03:00.0",
         "auto (Radeon RX 580)"},
        {"a stored id", &desktop, false, "0000:00:02.0", "0000:00:02.0", "UHD Graphics 630"},
        {"an id no card has: the automatic card, named plainly", &laptop, false, "0000:09:00.0",
         "0000:00:02.0", "UHD Graphics 620"},
        {"a capital Auto is such an id", &laptop, true, "Auto", "0000:01:00.0", "GeForce MX150"},
        {"no card drives a screen", &unplugged, false, "auto", std::nullopt, "auto"},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        if (c.nvidia_driver) m.nvidia_driver();
        const Card* card = chosen(*c.cards, c.value, m.root());
        EXPECT_EQ(card ? std::optional(card->id) : std::nullopt, c.card) << c.what;
        if (card != nullptr) {
            EXPECT_GE(card, c.cards->data()) << c.what << ": a card of the list, not a copy";
        }
        EXPECT_EQ(label(*c.cards, c.value, m.root()), c.label) << c.what;
    }
    EXPECT_EQ(choices(laptop), (std::vector<std::string>{"auto", "0000:00:02.0", "0000:01:00.0"}));
}

TEST(GpuPickApply, OffloadVariablesByTable) {
    const std::vector<Card> cards{{"0000:00:02.0", "UHD Graphics 620", true, Vendor::Intel},
                                  {"0000:01:00.0", "GeForce MX150", false, Vendor::Nvidia},
                                  {"0000:03:00.0", "Radeon RX 560", false, Vendor::Amd}};
    struct Case {
        const char* what;
        std::map<std::string, std::string> started_with;
        bool nvidia_driver;
        std::string value;
        std::vector<std::string> log;
        std::map<std::string, std::string> after;
        std::vector<std::string> set_order;
        bool cards_read;
    };
    const std::vector<Case> cases{
        {"an empty DRI_PRIME at start-up: left as it is, no card read",
         {{"DRI_PRIME", ""}},
         true,
         "auto",
         {"graphics card: the offload variables the game was started with"},
         {{"DRI_PRIME", ""}},
         {},
         false},
        {"NVIDIA's own variable at start-up",
         {{"__NV_PRIME_RENDER_OFFLOAD", "0"}},
         false,
         "0000:03:00.0",
         {"graphics card: the offload variables the game was started with"},
         {{"__NV_PRIME_RENDER_OFFLOAD", "0"}},
         {},
         false},
        {"auto with NVIDIA's driver: the NVIDIA card that drives no screen",
         {},
         true,
         "auto",
         {"graphics card: GeForce MX150 (0000:01:00.0)"},
         {{"__NV_PRIME_RENDER_OFFLOAD", "1"}, {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}},
         {"__NV_PRIME_RENDER_OFFLOAD", "__GLX_VENDOR_LIBRARY_NAME"},
         true},
        {"auto without it: the screen's card, nothing set",
         {},
         false,
         "auto",
         {"graphics card: UHD Graphics 620 (0000:00:02.0)"},
         {},
         {},
         true},
        {"an NVIDIA card picked without NVIDIA's driver: its maker decides",
         {},
         false,
         "0000:01:00.0",
         {"graphics card: GeForce MX150 (0000:01:00.0)"},
         {{"__NV_PRIME_RENDER_OFFLOAD", "1"}, {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}},
         {"__NV_PRIME_RENDER_OFFLOAD", "__GLX_VENDOR_LIBRARY_NAME"},
         true},
        {"another maker's card that drives no screen: Mesa's offload by its address",
         {},
         false,
         "0000:03:00.0",
         {"graphics card: Radeon RX 560 (0000:03:00.0)"},
         {{"DRI_PRIME", "pci-0000_03_00_0"}},
         {"DRI_PRIME"},
         true},
    };
    for (const Case& c : cases) {
        FakeMachine m;
        if (c.nvidia_driver) m.nvidia_driver();
        RecordedEnvironment environment{c.started_with, {}};
        testing::TargetLog log("velarkin_client::gpu_pick");
        bool read = false;
        apply_choice(
            c.value,
            [&] {
                read = true;
                return std::span<const Card>(cards);
            },
            m.root(), environment.access());
        EXPECT_EQ(log.lines, c.log) << c.what;
        EXPECT_EQ(environment.variables, c.after) << c.what;
        EXPECT_EQ(environment.set_order, c.set_order) << c.what;
        EXPECT_EQ(read, c.cards_read) << c.what;
    }
    // No card at all: nothing logged after the check, nothing set.
    FakeMachine m;
    RecordedEnvironment environment;
    testing::TargetLog log("velarkin_client::gpu_pick");
    apply_choice(
        "auto", [] { return std::span<const Card>(); }, m.root(), environment.access());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(environment.variables.empty());
}

TEST(GpuPickApply, TheSettingsRowOffersTheMachinesCards) {
    // On this machine: whatever it holds, "auto" comes first and every
    // other choice names a card the list has.
    const client::settings::prefs::CardChoices& offered = card_choices();
    ASSERT_FALSE(offered.choices.empty());
    EXPECT_EQ(offered.choices.front(), "auto");
    EXPECT_EQ(offered.choices.size(), cards().size() + 1);
    ASSERT_TRUE(offered.label);
    EXPECT_EQ(offered.label("auto"), label("auto"));
}

}  // namespace
}  // namespace client::app::gpu_pick
