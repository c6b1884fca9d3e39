#include "client/paint/painter/painter.hpp"

#include <pthread.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client/paint/decals/bake.hpp"
#include "client/paint/decals/body_map.hpp"
#include "client/paint/decals/sources.hpp"
#include "client/paint/painter/siphash.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/picture/encode.hpp"

namespace client::paint::painter {
namespace {

using game::wire::style::CarDecal;
using kelvane_texture::Texture;

constexpr std::size_t KEPT = 8;
constexpr std::size_t PAINTERS = 2;

struct Painting {
    std::future<Texture> texture;
};
struct Painted {
    TextureResource texture;
};

struct Entry {
    std::uint64_t key = 0;
    std::variant<Painting, Painted> state;
    // Cars that asked for this picture and have not been handed it yet; an
    // entry is only evicted when every car that asked has it.
    std::size_t waiting = 0;
};

struct Queued {
    Job job;
    std::promise<Texture> sender;
};

struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;
    std::deque<Queued> queue;
    std::size_t running = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

void write_colour(SipHasher& h, const game::wire::style::Color& c) {
    if (!c) {
        h.write_u64(0);
        return;
    }
    h.write_u64(1);
    h.write_u64(3);
    h.write_u8(c->red);
    h.write_u8(c->green);
    h.write_u8(c->blue);
}

// Runs queued jobs until none is left; one of at most two such threads.
void painter_loop() {
    common::set_thread_name("decal painter");
    pthread_setname_np(pthread_self(), "decal painter");
    Registry& r = registry();
    for (;;) {
        Queued next;
        {
            std::lock_guard guard(r.lock);
            if (r.queue.empty()) {
                --r.running;
                return;
            }
            next = std::move(r.queue.front());
            r.queue.pop_front();
        }
        next.sender.set_value(next.job());
    }
}

// Under the lock: queue a job and start a painter when fewer than two run.
std::future<Texture> queue_job(Registry& r, Job job) {
    Queued q{std::move(job), {}};
    std::future<Texture> receiver = q.sender.get_future();
    r.queue.push_back(std::move(q));
    if (r.running < PAINTERS) {
        try {
            std::thread(painter_loop).detach();
        } catch (const std::system_error&) {
            common::panic("the system starts a thread for the decal painter");
        }
        ++r.running;
    }
    return receiver;
}

}  // namespace

std::uint64_t decal_layer_key(std::span<const CarDecal> decals, std::string_view name,
                              std::optional<std::uint32_t> number, std::string_view flag) {
    SipHasher h;
    h.write_u64(decals.size());
    for (const CarDecal& d : decals) {
        h.write_u8(d.shape);
        h.write_u8(d.projection);
        h.write_u16(std::uint16_t(d.along_permille));
        h.write_u16(std::uint16_t(d.up_permille));
        h.write_u16(std::uint16_t(d.across_permille));
        h.write_u16(d.size_permille);
        h.write_u8(d.stretch_up_percent);
        h.write_u8(d.stretch_across_percent);
        h.write_u16(d.angle_degrees);
        write_colour(h, d.color);
        h.write_u16(d.logo);
        h.write_u8(d.font);
        h.write_u8(d.frame);
        write_colour(h, d.accent);
        h.write_u8(d.frame_size_percent);
    }
    h.write(name);
    h.write_u8(0xFF);
    h.write_u64(number ? 1 : 0);
    if (number) h.write_u32(*number);
    h.write(flag);
    h.write_u8(0xFF);
    return h.finish();
}

std::uint64_t tyre_brand_key(std::uint16_t logo) {
    SipHasher h;
    h.write(std::string_view("tyre brand"));
    h.write_u8(0xFF);
    h.write_u16(logo);
    return h.finish();
}

void start_picture(std::uint64_t key, Job job, bool evict) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (Entry& e : r.entries)
        if (e.key == key) {
            ++e.waiting;
            return;
        }
    if (evict && r.entries.size() >= KEPT) {
        for (auto it = r.entries.begin(); it != r.entries.end(); ++it)
            if (std::holds_alternative<Painted>(it->state) && it->waiting == 0) {
                r.entries.erase(it);
                break;
            }
    }
    r.entries.push_back(Entry{key, Painting{queue_job(r, std::move(job))}, 1});
}

std::uint64_t start_decal_layer(const std::vector<CarDecal>& decals, const std::string& name,
                                std::optional<std::uint32_t> number, const std::string& flag) {
    const std::uint64_t key = decal_layer_key(decals, name, number, flag);
    start_picture(
        key, [decals, name, number, flag] { return paint_decal_layer(decals, name, number, flag); }, true);
    return key;
}

std::uint64_t start_tyre_brand(std::uint16_t logo) {
    const std::uint64_t key = tyre_brand_key(logo);
    start_picture(
        key, [logo] { return paint_tyre_brand(logo); }, false);
    return key;
}

std::optional<TextureResource> painted_decal_layer(std::uint64_t key) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    for (Entry& e : r.entries) {
        if (e.key != key) continue;
        if (auto* painting = std::get_if<Painting>(&e.state)) {
            if (painting->texture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return std::nullopt;
            std::optional<Texture> texture;
            try {
                texture.emplace(painting->texture.get());
            } catch (const std::future_error&) {
                common::panic("the decal painter stopped without a picture: see its panic above");
            }
            e.state = Painted{TextureResource::new_embedded(std::make_unique<Texture>(std::move(*texture)))};
        }
        if (e.waiting > 0) --e.waiting;
        return std::get<Painted>(e.state).texture;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> png_of(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
    kelvane_texture::picture::Picture p{kelvane_texture::picture::Layout::Rgba8, width, height,
                                        std::move(rgba)};
    auto png = kelvane_texture::picture::encode(p, kelvane_texture::picture::WriteFormat::Png);
    if (!png) common::panic("a picture in memory encodes as a PNG");
    return std::move(*png);
}

Texture car_picture(std::span<const std::uint8_t> png, std::string_view name) {
    if (png.size() < 4 || png[0] != 0x89 || png[1] != 0x50 || png[2] != 0x4E || png[3] != 0x47)
        common::panic(
            fmt::format("{} is not a PNG: export it from the image editor with the file type set to "
                        "PNG, at 8 bits a channel, keeping its alpha channel",
                        name));
    auto texture = Texture::load_from_memory(png, kelvane_texture::TextureImportOptions{});
    if (!texture)
        common::panic(fmt::format("{}: the engine cannot load it: {}", name, texture.error().debug()));
    const auto kind = texture->pixel_kind();
    if (kind != kelvane_texture::TexturePixelKind::RGB8 && kind != kelvane_texture::TexturePixelKind::RGBA8)
        common::panic(
            fmt::format("{} is {}: export it as 8 bit RGB or RGBA, since the browser cannot draw a "
                        "16 bit texture",
                        name, kelvane_texture::name_of(kind)));
    return std::move(*texture);
}

Texture paint_decal_layer(const std::vector<CarDecal>& decals, const std::string& name,
                          std::optional<std::uint32_t> number, const std::string& flag) {
    const decals::BodyMap& body = decals::body_map();
    std::optional<std::vector<std::uint8_t>> layer = decals::bake(body, decals, name, number, flag);
    if (!layer) common::panic("a car with decals paints a picture");
    if (layer->size() < std::size_t(decals::LAYER_SIZE) * decals::LAYER_SIZE * 4)
        common::panic("the decal picture is four bytes a texel");
    layer->resize(std::size_t(decals::LAYER_SIZE) * decals::LAYER_SIZE * 4);
    return car_picture(png_of(decals::LAYER_SIZE, decals::LAYER_SIZE, std::move(*layer)),
                       "the car's decal picture");
}

Lettering lettering_of(const decals::Picture& picture) {
    const auto* pixels = std::get_if<decals::Pixels>(&picture);
    if (!pixels) return Lettering{1, 1, {0, 0, 0, 0}};
    Lettering out{pixels->width, pixels->height, pixels->rgba};
    if (out.rgba.size() < std::size_t(out.width) * out.height * 4)
        common::panic("the tyre lettering is four bytes a pixel");
    for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        const float luma = 0.2126f * out.rgba[i] + 0.7152f * out.rgba[i + 1] + 0.0722f * out.rgba[i + 2];
        if (luma < 90.0f) out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 235;
    }
    return out;
}

Lettering tyre_lettering(std::uint16_t logo) {
    if (logo >= decals::logos().size()) common::panic("a tyre brand is a logo of the list");
    return lettering_of(*decals::logo_picture(logo));
}

Texture paint_tyre_brand(std::uint16_t logo) {
    Lettering l = tyre_lettering(logo);
    return car_picture(png_of(l.width, l.height, std::move(l.rgba)), "the tyre brand's picture");
}

std::vector<std::uint64_t> registry_keys() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::vector<std::uint64_t> keys;
    for (const Entry& e : r.entries) keys.push_back(e.key);
    return keys;
}

void forget_pictures() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.entries.clear();
}

std::size_t running_painters() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.running;
}

}  // namespace client::paint::painter
