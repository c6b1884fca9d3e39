#include "client/paint/decals/sources.hpp"

#include <cstring>

#include <fmt/format.h>

#include "client/content/kept_file.hpp"
#include "client/paint/built_in.hpp"
#include "client/paint/decals/rgba8.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/style/decal_tables.hpp"
#include "game/wire/style/logos.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::paint::decals {

namespace decal_sources {

constexpr std::string_view LOG = "velarkin_client::decals";

std::mutex& site_lock() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& site_slot() {
    static std::optional<std::string> s;
    return s;
}

}  // namespace decal_sources

void set_site(std::string_view site) {
    std::lock_guard guard(decal_sources::site_lock());
    if (!decal_sources::site_slot()) decal_sources::site_slot() = std::string(site);
}

void work_offline() {
    set_site("");
}

std::optional<std::string> site() {
    std::lock_guard guard(decal_sources::site_lock());
    return decal_sources::site_slot();
}

std::string url_of(std::string_view site, std::string_view path) {
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    return fmt::format("{}/game/{}", site, path);
}

std::variant<std::vector<std::uint8_t>, Refused> fetch_checked(std::string_view site, std::string_view path,
                                                               std::string_view sha256,
                                                               std::string_view label) {
    content::track_files::KeptFile kept =
        content::track_files::kept_file(path, url_of(site, path), sha256, label);
    if (auto* bytes = std::get_if<content::track_files::KeptFile::Bytes>(&kept.value))
        return std::move(bytes->bytes);
    if (const auto* wrong = std::get_if<content::track_files::KeptFile::Wrong>(&kept.value))
        return Refused{true, wrong->message};
    return Refused{false, std::get<content::track_files::KeptFile::Unavailable>(kept.value).message};
}

template <class Value>
std::string_view Shelf<Value>::name(std::size_t index) const {
    if (index >= entries_.size()) common::panic(fmt::format("the {} shelf has no entry {}", kind_, index));
    return entries_[index].key;
}

template <class Value>
std::optional<Value> Shelf<Value>::lookup(std::size_t index) {
    std::lock_guard guard(lock_);
    if (slots_.empty()) slots_.resize(entries_.size());
    if (index >= slots_.size()) common::panic(fmt::format("the {} shelf has no entry {}", kind_, index));
    Slot& slot = slots_[index];
    if (std::holds_alternative<std::monostate>(slot)) {
        const Entry& entry = entries_[index];
        const std::string path = fmt::format("{}/{}.{}", folder_, entry.key, extension_);
        std::optional<std::string> from = own_site_ ? own_site_ : site();
        if (!from)
            common::panic(
                "the game names the website to the decals (decals::set_site) before it paints a car");
        auto fetched = from->empty() ? std::variant<std::vector<std::uint8_t>, Refused>(
                                           Refused{false, "this program names no website and works offline"})
                                     : fetch_checked(*from, path, entry.sha256,
                                                     fmt::format("{} '{}'", kind_, entry.key));
        if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&fetched)) {
            slot = decode_(path, entry, *bytes);
        } else {
            const Refused& refused = std::get<Refused>(fetched);
            if (refused.wrong)
                common::log::warn(
                    decal_sources::LOG,
                    "decals: the {} '{}' is not the one this game was built with, so the decals that "
                    "need it stay unpainted this session: {}. Upload the decal library with "
                    "tools/decals/build_decal_library.py",
                    kind_, entry.key, refused.message);
            else
                common::log::warn(decal_sources::LOG,
                                  "decals: the {} '{}' cannot be fetched, so the decals that need it stay "
                                  "unpainted this session: {}",
                                  kind_, entry.key, refused.message);
            slot = Missing{};
        }
    }
    if (const Value* value = std::get_if<Value>(&slot)) return *value;
    return std::nullopt;
}

template class Shelf<std::shared_ptr<const Picture>>;
template class Shelf<std::shared_ptr<const GlyphFace>>;

std::shared_ptr<const Picture> decode_logo(std::string_view path, const Entry& entry,
                                           std::span<const std::uint8_t> bytes) {
    auto decoded = kelvane_texture::picture::decode(bytes, std::nullopt);
    if (!decoded)
        common::panic(
            fmt::format("{}: the logo '{}' does not decode: {}", path, entry.key, decoded.error().text));
    auto rgba = rgba8(*decoded);
    if (!rgba)
        common::panic(fmt::format("{}: the logo '{}' does not decode: its pixels are not 8 or 16 bit", path,
                                  entry.key));
    if (decoded->width != entry.width || decoded->height != entry.height)
        common::panic(fmt::format(
            "{}: the logo '{}' is not the size game/wire/style/logos.cpp lists ({}x{}, not {}x{}); "
            "regenerate the list with tools/decals/build_decal_library.py",
            path, entry.key, decoded->width, decoded->height, entry.width, entry.height));
    return std::make_shared<const Picture>(Pixels{decoded->width, decoded->height, std::move(*rgba)});
}

Shelf<std::shared_ptr<const Picture>>& logos() {
    static Shelf<std::shared_ptr<const Picture>> shelf = [] {
        std::vector<Entry> entries;
        for (const auto& logo : game::wire::style::LOGOS)
            entries.push_back({logo.name, logo.sha256, logo.width, logo.height});
        return Shelf<std::shared_ptr<const Picture>>("data/decals/logo_files", "logo", "png",
                                                     std::move(entries), decode_logo);
    }();
    return shelf;
}

Shelf<std::shared_ptr<const GlyphFace>>& fonts() {
    static Shelf<std::shared_ptr<const GlyphFace>> shelf = [] {
        std::vector<Entry> entries;
        for (const auto& font : game::wire::style::DECAL_FONTS) entries.push_back({font.id, font.sha256});
        return Shelf<std::shared_ptr<const GlyphFace>>(
            "data/decals/fonts", "font", "ttf", std::move(entries),
            [](std::string_view path, const Entry& entry, std::span<const std::uint8_t> bytes) {
                auto face = GlyphFace::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
                if (!face)
                    common::panic(
                        fmt::format("{}: the font '{}' does not load: {}", path, entry.key, face.error()));
                return std::make_shared<const GlyphFace>(std::move(*face));
            });
    }();
    return shelf;
}

std::shared_ptr<const Picture> logo_picture(std::uint16_t index) {
    if (auto picture = logos().lookup(index)) return *picture;
    return std::make_shared<const Picture>(Blank{});
}

std::shared_ptr<const GlyphFace> stock_font() {
    static const std::shared_ptr<const GlyphFace> face = [] {
        const std::span<const std::uint8_t> ttf = built_in::stock_font_ttf();
        auto f = GlyphFace::from_bytes(std::vector<std::uint8_t>(ttf.begin(), ttf.end()));
        if (!f) common::panic(fmt::format("data/fonts/DejaVuSansMono-Bold.ttf: {}", f.error()));
        return std::make_shared<const GlyphFace>(std::move(*f));
    }();
    return face;
}

const std::array<Picture, 17>& shape_pictures() {
    static_assert(game::wire::style::DECAL_SHAPES.size() == 17);
    static const std::array<Picture, 17> shapes = [] {
        std::array<Picture, 17> made;
        for (std::size_t i = 0; i < made.size(); ++i) made[i] = Shape{std::uint8_t(i)};
        return made;
    }();
    return shapes;
}

std::shared_ptr<const GlyphFace> decal_font(std::uint8_t index) {
    if (index == 0) return stock_font();
    return fonts().lookup(index).value_or(nullptr);
}

}  // namespace client::paint::decals
