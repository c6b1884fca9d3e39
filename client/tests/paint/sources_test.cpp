// Decal sources against the website stand-in, each test in a download
// folder of its own: the address of a file, the site named once, a fetch
// that fails or brings another file leaving its entry missing without a
// second request, two painters at once sharing one download, and the stock
// font that is never fetched.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "client/paint/decals/sources.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/style/logos.hpp"

namespace client::paint::decals {
namespace {

using content_tests::InFolder;
using content_tests::TempFolder;
using Kept = std::shared_ptr<const Picture>;

constexpr std::string_view VELARKIN_ROUTE = "/game/data/decals/logo_files/velarkin.png";

// Warnings only: the download cache logs its fetches at information level.
class Warnings {
public:
    Warnings() { common::log::set_test_sink(&collect, this); }
    ~Warnings() { common::log::set_test_sink(nullptr, nullptr); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    static void collect(std::string_view, common::log::Level level, std::string_view message, void* user) {
        auto* self = static_cast<Warnings*>(user);
        if (level != common::log::Level::warn) return;
        std::lock_guard guard(self->lock_);
        self->lines_.emplace_back(message);
    }
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The logo the library draws for `velarkin`, as the website serves it.
std::string velarkin_png() {
    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/tools/decals/library/data/decals/logo_files/velarkin.png";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A logo shelf of the one real entry `velarkin`, fetching from `site`.
Shelf<Kept> velarkin_shelf(std::string site) {
    const auto& logo = game::wire::style::LOGOS[0];
    return Shelf<Kept>("data/decals/logo_files", "logo", "png",
                       {{logo.name, logo.sha256, logo.width, logo.height}}, decode_logo, std::move(site));
}

TEST(DecalSources, TheSiteIsNamedOnceAndTrailingSlashesGiveOneAddress) {
    for (std::string_view s : {"https://velarkin.net", "https://velarkin.net/", "https://velarkin.net//"})
        EXPECT_EQ(url_of(s, "data/decals/logo_files/velarkin.png"),
                  "https://velarkin.net/game/data/decals/logo_files/velarkin.png")
            << s;

    // Another test's game may have named the site already; whichever came
    // first holds.
    const std::optional<std::string> before = site();
    set_site("https://first.test");
    const std::optional<std::string> named = site();
    EXPECT_EQ(named, before ? *before : std::string("https://first.test"));
    set_site("https://second.test");
    EXPECT_EQ(site(), named);
}

// A death test's child ends without unwinding, so it must not hold a
// folder it would leave behind: it works in one it has already removed.
// Nothing is left, and its lookups find no data/ there, as in an empty one.
void work_in_a_removed_folder() {
    const TempFolder work;
    std::filesystem::current_path(work.path());
}

TEST(DecalSources, AShelfWithoutANamedSiteStopsTheProgram) {
    // A fresh process, in which nothing has named the site.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            work_in_a_removed_folder();
            (void)logos().lookup(0);
        },
        "the game names the website to the decals \\(decals::set_site\\) before it paints a car");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(DecalSources, AProgramWorkingOfflinePaintsWithoutTheLibrary) {
    // A fresh process, as track_view is.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            work_in_a_removed_folder();
            work_offline();
            std::_Exit(logos().lookup(0) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(DecalSources, ALogoThatCannotBeFetchedStaysBlankForTheSessionWithOneWarning) {
    const std::string prefix =
        "decals: the logo 'velarkin' cannot be fetched, so the decals that need it stay unpainted this "
        "session: ";
    struct Case {
        std::string_view name;
        bool site_down;
        bool offline = false;  // a tool that names no website (work_offline)
    };
    for (const Case c : {Case{"the site is down", true}, Case{"the site answers 503", false},
                         Case{"offline", false, true}}) {
        SCOPED_TRACE(c.name);
        TempFolder work;
        InFolder in(work.path());
        std::string base;
        std::optional<testing::SiteStandIn> live;
        if (c.offline) {
            base = "";
        } else if (c.site_down) {
            // Nothing listens on port 1: the connection is refused at once.
            base = "http://127.0.0.1:1";
        } else {
            live.emplace();
            live->website().script("GET", std::string(VELARKIN_ROUTE), {{.status = 503, .body = "busy"}});
            base = live->website().base();
        }
        Shelf<Kept> shelf = velarkin_shelf(base);
        Warnings warnings;
        EXPECT_EQ(shelf.lookup(0), std::nullopt);
        EXPECT_EQ(shelf.lookup(0), std::nullopt);
        const std::vector<std::string> lines = warnings.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
        EXPECT_GT(lines[0].size(), prefix.size()) << "the cache's reason follows";
        if (c.offline) {
            EXPECT_TRUE(lines[0].ends_with("this program names no website and works offline"));
        }
        if (live) {
            EXPECT_EQ(live->website().count("GET", std::string(VELARKIN_ROUTE)), 1u);
        }
    }
}

TEST(DecalSources, TwoPaintersAtOnceShareOneDownloadAndOnePicture) {
    TempFolder work;
    const std::string png = velarkin_png();
    ASSERT_FALSE(png.empty());
    InFolder in(work.path());
    testing::SiteStandIn site;
    // Slow enough that the second painter asks while the first still waits.
    site.website().script("GET", std::string(VELARKIN_ROUTE), {{.body = png, .delay_ms = 150}});
    // Two trailing slashes reach the same file.
    Shelf<Kept> shelf = velarkin_shelf(site.website().base() + "//");
    Warnings warnings;

    std::optional<Kept> first, second;
    std::thread a([&] { first = shelf.lookup(0); });
    std::thread b([&] { second = shelf.lookup(0); });
    a.join();
    b.join();

    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second) << "one shared picture";
    const auto received = site.website().log();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, VELARKIN_ROUTE);
    const auto* pixels = std::get_if<Pixels>(first->get());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 512u);
    EXPECT_EQ(pixels->height, 82u);
    EXPECT_EQ(pixels->rgba.size(), 512u * 82u * 4u);
    EXPECT_TRUE(warnings.lines().empty());

    // The kept copy serves a later run without a request.
    Shelf<Kept> later = velarkin_shelf(site.website().base());
    ASSERT_TRUE(later.lookup(0));
    EXPECT_EQ(site.website().log().size(), 1u);
}

TEST(DecalSources, AnotherBuildsLogoIsReportedOnceAndTheGameGoesOn) {
    TempFolder work;
    InFolder in(work.path());
    testing::SiteStandIn site;
    site.website().script("GET", std::string(VELARKIN_ROUTE), {{.body = "not the velarkin logo"}});
    Shelf<Kept> shelf = velarkin_shelf(site.website().base());
    Warnings warnings;
    EXPECT_EQ(shelf.lookup(0), std::nullopt);
    EXPECT_EQ(shelf.lookup(0), std::nullopt);
    const std::vector<std::string> lines = warnings.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("decals: the logo 'velarkin' is not the one this game was built with, so "
                             "the decals that need it stay unpainted this session: "))
        << lines[0];
    EXPECT_NE(lines[0].find("is not the logo 'velarkin' this game was built with (sha256 "),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(". Upload the decal library with tools/decals/build_decal_library.py"))
        << lines[0];
    EXPECT_EQ(site.website().count("GET", std::string(VELARKIN_ROUTE)), 1u);
}

TEST(DecalSources, TheStockFontIsBuiltInAndFetchesNothing) {
    TempFolder work;
    InFolder in(work.path());
    const auto face = decal_font(0);
    ASSERT_TRUE(face);
    EXPECT_EQ(face, stock_font());
    EXPECT_NE(face->glyph_index(U'A'), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "nothing was downloaded";
}

TEST(DecalSources, ShapePicturesAreTheShapeFormOfEachShapeOnce) {
    const auto& shapes = shape_pictures();
    EXPECT_EQ(&shapes, &shape_pictures());
    for (std::size_t i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(shapes[i], Picture(Shape{std::uint8_t(i)})) << i;
}

}  // namespace
}  // namespace client::paint::decals
