#include "client/car/car_mesh/tyre.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "client/car/car_mesh/names.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/wire/style/style_tables.hpp"

namespace client::car::car_mesh {

Tread tread_named(std::string_view name) {
    const auto& names = game::wire::style::TIRE_TREADS;
    if (const auto at = position_in(names, name)) return static_cast<Tread>(*at);
    common::panic(
        fmt::format("'{}' is not a tyre tread, the treads are {}", name, common::quoted_list(names)));
}

void tyre_faces(MeshBuilder& builder, float radius, float half_width) {
    struct ProfilePoint {
        float x, r, nx, nr, v;
    };
    constexpr float pi = std::numbers::pi_v<float>;
    constexpr float shoulder = 0.045f;
    const float w = half_width;
    std::array<ProfilePoint, 16> profile{};
    profile[0] = {w, 0.72f * radius, 1.0f, 0.0f, 3.0f};
    for (int k = 0; k <= 6; ++k) {
        const float theta = static_cast<float>(k) * pi / 12.0f;
        profile[1 + k] = {w - shoulder + shoulder * std::cos(theta),
                          radius - shoulder + shoulder * std::sin(theta), std::cos(theta), std::sin(theta),
                          2.0f - static_cast<float>(k) / 6.0f};
    }
    for (int k = 0; k <= 6; ++k) {
        const float theta = pi / 2.0f + static_cast<float>(k) * pi / 12.0f;
        profile[8 + k] = {-(w - shoulder) + shoulder * std::cos(theta),
                          radius - shoulder + shoulder * std::sin(theta), std::cos(theta), std::sin(theta),
                          -1.0f - static_cast<float>(k) / 6.0f};
    }
    profile[15] = {-w, 0.72f * radius, -1.0f, 0.0f, -3.0f};

    constexpr int segments = 40;
    const auto vertex = [&](const ProfilePoint& p, int j) {
        const float phi = static_cast<float>(j) * 2.0f * pi / segments;
        return StaticVertex::from_pos_uv_normal({p.x, p.r * std::cos(phi), p.r * std::sin(phi)},
                                                {static_cast<float>(j) / segments, p.v},
                                                {p.nx, p.nr * std::cos(phi), p.nr * std::sin(phi)});
    };
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const ProfilePoint& a = profile[i];
        const ProfilePoint& b = profile[i + 1];
        if (std::hypot(b.x - a.x, b.r - a.r) < 0.00001f) continue;
        for (int j = 1; j <= segments; ++j) {
            for (const auto& [p, k] : {std::pair{a, j - 1}, {b, j - 1}, {b, j}, {a, j - 1}, {b, j}, {a, j}}) {
                builder.insert(vertex(p, k));
            }
        }
    }
}

}  // namespace client::car::car_mesh
