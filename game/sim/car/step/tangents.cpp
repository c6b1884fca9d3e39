#include "game/sim/car/step/tangents.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::car::step {

namespace {

constexpr Fixed tiny{5.960464477539063e-8};  // 2^-24

std::weak_ordering compare(Fixed a, Fixed b) {
    if (a < b) return std::weak_ordering::less;
    if (a > b) return std::weak_ordering::greater;
    if (a == b) return std::weak_ordering::equivalent;
    common::panic(fmt::format("a simulation value is not a number: {} against {}", a.display(), b.display()));
}

}  // namespace

Tangents tangents(Vec3 n, Vec3 h) {
    const Fixed zero(0.0);
    const Fixed d = h.dot(n);
    Vec3 t = h - n * d;
    if (t.length_squared() < Fixed(0.01)) {
        if (n.y.abs() < Fixed(0.9)) {
            const Fixed e = (zero * n.x + n.y) + zero * n.z;
            t = Vec3{zero, Fixed(1.0), zero} - n * e;
        } else {
            const Fixed e = (zero * n.y + n.x) + zero * n.z;
            t = Vec3{Fixed(1.0), zero, zero} - n * e;
        }
    }
    Tangents out;
    const Fixed l = t.length();
    if (l > tiny) out.t1 = t * (Fixed(1.0) / l);
    const Vec3 u = n.cross(out.t1);
    const Fixed l2 = u.length();
    if (l2 > tiny) {
        out.t2 = u * (Fixed(1.0) / l2);
    } else {
        out.degenerate = true;
    }
    return out;
}

std::weak_ordering standing_order(const Gathered& ga, const Gathered& gb) {
    const collision::Contact& a = ga.contact;
    const collision::Contact& b = gb.contact;
    if (auto c = compare(b.depth, a.depth); c != 0) return c;
    const Fixed align_a = a.normal.dot(a.face_normal).abs();
    const Fixed align_b = b.normal.dot(b.face_normal).abs();
    if (auto c = compare(align_b, align_a); c != 0) return c;
    if (auto c = compare(a.face_normal.x, b.face_normal.x); c != 0) return c;
    if (auto c = compare(a.face_normal.y, b.face_normal.y); c != 0) return c;
    if (auto c = compare(a.face_normal.z, b.face_normal.z); c != 0) return c;
    const std::string_view na = track::surface_name(a.surface);
    const std::string_view nb = track::surface_name(b.surface);
    if (auto c = na <=> nb; c != 0)
        return c == std::strong_ordering::less ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.triangle < b.triangle) return std::weak_ordering::less;
    if (a.triangle > b.triangle) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

namespace {

// A surface's place among the surfaces' lower-case names in byte order, for
// every byte a kind can hold: comparing two places is comparing the names.
const std::array<std::uint8_t, 256>& name_places() {
    static const std::array<std::uint8_t, 256> places = [] {
        std::array<std::uint8_t, 256> out{};
        for (std::size_t v = 0; v < out.size(); ++v) {
            const std::string_view name = track::surface_name(static_cast<track::SurfaceKind>(v));
            std::uint8_t below = 0;
            for (std::size_t u = 0; u < 16; ++u) {
                if (track::surface_name(static_cast<track::SurfaceKind>(u)) < name) ++below;
            }
            out[v] = below;
        }
        return out;
    }();
    return places;
}

// What standing_order reads of a contact, worked out once per contact
// instead of once per comparison: the same numbers, compared in the same
// order.
struct StandingKey {
    Fixed depth;
    Fixed align;
    Vec3 face;
    std::uint32_t triangle = 0;
    std::uint32_t at = 0;  // the contact's place in the list before sorting
    std::uint8_t name_place = 0;
};

StandingKey standing_key(const Gathered& g, std::size_t at) {
    const collision::Contact& c = g.contact;
    return {
        c.depth,    c.normal.dot(c.face_normal).abs(), c.face_normal,
        c.triangle, static_cast<std::uint32_t>(at),    name_places()[static_cast<std::size_t>(c.surface)]};
}

std::weak_ordering key_order(const StandingKey& a, const StandingKey& b) {
    if (auto c = compare(b.depth, a.depth); c != 0) return c;
    if (auto c = compare(b.align, a.align); c != 0) return c;
    if (auto c = compare(a.face.x, b.face.x); c != 0) return c;
    if (auto c = compare(a.face.y, b.face.y); c != 0) return c;
    if (auto c = compare(a.face.z, b.face.z); c != 0) return c;
    if (a.name_place != b.name_place)
        return a.name_place < b.name_place ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.triangle < b.triangle) return std::weak_ordering::less;
    if (a.triangle > b.triangle) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

// Per thread, so a warm car step sorts without allocating.
struct SortScratch {
    std::vector<StandingKey> keys;
    std::vector<Gathered> sorted;
};
thread_local SortScratch sort_scratch;

}  // namespace

// An insertion sort over the contacts' keys that holds the moving key aside
// and shifts the ones it passes: the comparisons of standing_order, in the
// order an insertion sort of the contacts makes them, so the same order out.
// The contacts themselves are then moved once each.
void sort_standing(std::span<Gathered> list) {
    if (list.size() < 2) return;
    std::vector<StandingKey>& keys = sort_scratch.keys;
    keys.clear();
    for (std::size_t i = 0; i < list.size(); ++i) keys.push_back(standing_key(list[i], i));
    bool moved = false;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (!(key_order(keys[i - 1], keys[i]) > 0)) continue;
        moved = true;
        const StandingKey moving = keys[i];
        std::size_t j = i;
        do {
            keys[j] = keys[j - 1];
            --j;
        } while (j > 0 && key_order(keys[j - 1], moving) > 0);
        keys[j] = moving;
    }
    if (!moved) return;
    std::vector<Gathered>& sorted = sort_scratch.sorted;
    sorted.assign(list.begin(), list.end());
    for (std::size_t i = 0; i < keys.size(); ++i) list[i] = sorted[keys[i].at];
}

}  // namespace game::sim::car::step
