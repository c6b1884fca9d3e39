#include "game/sim/car/step/tangents.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::car::step {

namespace {

constexpr Fixed tiny{5.960464477539063e-8};  // 2^-24

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void unordered_pair(Fixed a, Fixed b) {
    common::panic(fmt::format("a simulation value is not a number: {} against {}", a.display(), b.display()));
}

// Inlined, with its failure kept out of line: the contacts' sort makes
// several million of these comparisons on a drive along a wall.
[[gnu::always_inline]] inline std::weak_ordering compare(Fixed a, Fixed b) {
    if (a < b) return std::weak_ordering::less;
    if (a > b) return std::weak_ordering::greater;
    if (a == b) return std::weak_ordering::equivalent;
    unordered_pair(a, b);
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

namespace {

// The standing order itself, inlined into the sort below.
[[gnu::always_inline]] inline std::weak_ordering order_of(const Gathered& ga, const Gathered& gb) {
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

}  // namespace

std::weak_ordering standing_order(const Gathered& a, const Gathered& b) {
    return order_of(a, b);
}

// An insertion sort. A list of up to `most_sorted` sorts the contacts' places
// and moves each contact once, after the sort, along the cycles of the
// places; a longer one holds the moving contact aside and shifts the ones it
// passes. Both make the same comparisons in the same order, so the same order
// comes out, and a contact that is not a number stops the program at the
// same comparison.
constexpr std::size_t most_sorted = 64;

void sort_standing(std::span<Gathered> list) {
    const std::size_t n = list.size();
    // Up to the first contact out of order nothing moves: most lists end here.
    std::size_t i = 1;
    while (i < n && !(order_of(list[i - 1], list[i]) > 0)) ++i;
    if (i >= n) return;
    if (n > most_sorted) {
        for (; i < n; ++i) {
            if (!(order_of(list[i - 1], list[i]) > 0)) continue;
            const Gathered moving = list[i];
            std::size_t j = i;
            do {
                list[j] = list[j - 1];
                --j;
            } while (j > 0 && order_of(list[j - 1], moving) > 0);
            list[j] = moving;
        }
        return;
    }
    // at[p]: the place in `list` of the contact that belongs at p.
    std::array<std::uint8_t, most_sorted> at;
    for (std::size_t k = 0; k < n; ++k) at[k] = static_cast<std::uint8_t>(k);
    while (i < n) {
        const std::uint8_t moving = at[i];
        std::size_t j = i;
        do {
            at[j] = at[j - 1];
            --j;
        } while (j > 0 && order_of(list[at[j - 1]], list[moving]) > 0);
        at[j] = moving;
        ++i;
        while (i < n && !(order_of(list[at[i - 1]], list[at[i]]) > 0)) ++i;
    }
    std::array<bool, most_sorted> placed{};
    for (std::size_t p = 0; p < n; ++p) {
        if (placed[p] || at[p] == p) continue;
        const Gathered held = list[p];
        std::size_t q = p;
        for (;;) {
            placed[q] = true;
            const std::size_t from = at[q];
            if (from == p) {
                list[q] = held;
                break;
            }
            list[q] = list[from];
            q = from;
        }
    }
}

}  // namespace game::sim::car::step
