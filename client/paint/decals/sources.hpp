#pragma once
// Where decal pictures come from: logos and lettering fonts live in the
// decal library on the game's website (tools/decals/build_decal_library.py
// makes it), fetched the first time a painter needs one and kept by the
// download cache, checked against the digest this game was built with, and
// decoded once per process; a file that cannot be fetched, or is not the
// one listed, leaves its decals unpainted for the session (a blank
// picture). The stock font is built in.
//
//   client::paint::decals::set_site("https://velarkin.net");   // at start-up
//   std::shared_ptr<const Picture> logo = client::paint::decals::logo_picture(0);
//
// Each shelf holds its one lock for a whole lookup, fetch and decode
// included, so an entry is fetched at most once however many painter
// threads ask at the same time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/paint/decals/picture.hpp"
#include "client/paint/glyphs.hpp"

namespace client::paint::decals {

// Names the website; the first call holds, later ones change nothing.
void set_site(std::string_view site);
// Names no website (a tool that draws cars offline): every decal that needs
// the library stays unpainted, with the warning of a file that cannot be
// fetched. It counts as the first call of set_site.
void work_offline();
// The site named, if any; empty when working offline.
std::optional<std::string> site();
// "{site}/game/{path}", the site without its trailing slashes.
std::string url_of(std::string_view site, std::string_view path);

// One file of a shelf: its key (the file's stem), the lower-case SHA-256 of
// the file the website must serve, and for logos the picture's size.
struct Entry {
    std::string_view key;
    std::string_view sha256;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A shelf of the library: one slot per entry, each not fetched, ready with
// its decoded value, or missing for the rest of the process.
template <class Value>
class Shelf {
public:
    // Turns checked bytes into the value; stops the program on a file that
    // does not decode (the tables and the published files disagree).
    using Decode =
        std::function<Value(std::string_view path, const Entry& entry, std::span<const std::uint8_t>)>;

    // `own_site` is the website this shelf fetches from; without one it
    // fetches from the site named with `set_site` (the process's shelves).
    Shelf(std::string folder, std::string kind, std::string extension, std::vector<Entry> entries,
          Decode decode, std::optional<std::string> own_site = std::nullopt)
        : folder_(std::move(folder)),
          kind_(std::move(kind)),
          extension_(std::move(extension)),
          entries_(std::move(entries)),
          decode_(std::move(decode)),
          own_site_(std::move(own_site)) {}

    // The entry's value; none when it could not be had (logged once).
    // `index` is below the table's length (callers have checked it).
    std::optional<Value> lookup(std::size_t index);
    std::string_view name(std::size_t index) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Missing {};
    using Slot = std::variant<std::monostate, Value, Missing>;

    std::string folder_, kind_, extension_;
    std::vector<Entry> entries_;
    Decode decode_;
    std::optional<std::string> own_site_;
    std::mutex lock_;
    std::vector<Slot> slots_;
};

// What a fetch of a listed file gave, through the download cache (a kept
// copy with the listed digest costs no request): its bytes, else the
// cache's sentence. `label` names the file in the cache's messages
// ("logo 'velarkin'").
struct Refused {
    bool wrong = false;  // fetched whole, but another file than the listed one
    std::string message;
};
std::variant<std::vector<std::uint8_t>, Refused> fetch_checked(std::string_view site, std::string_view path,
                                                               std::string_view sha256,
                                                               std::string_view label);

// The process's shelves over the style tables.
Shelf<std::shared_ptr<const Picture>>& logos();
Shelf<std::shared_ptr<const GlyphFace>>& fonts();

// A shared logo picture: the decoded pixels, or a fresh blank one.
std::shared_ptr<const Picture> logo_picture(std::uint16_t index);
// A decal font: index 0 is the stock font and fetches nothing; none when
// the font could not be had.
std::shared_ptr<const GlyphFace> decal_font(std::uint8_t index);
// DejaVu Sans Mono Bold, built into the program.
std::shared_ptr<const GlyphFace> stock_font();
// The decals drawn straight from a shape's outline: entry i is the shape
// form of shape i of the style's shape list, built once.
const std::array<Picture, 17>& shape_pictures();

// A logo file's pixels; stops the program when they do not decode or are
// not the listed size.
std::shared_ptr<const Picture> decode_logo(std::string_view path, const Entry& entry,
                                           std::span<const std::uint8_t> bytes);

}  // namespace client::paint::decals
