#include "client/life/swarms_text.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace client::life {

namespace sc = game::scenery;

namespace {

std::string decimal(float f) {
    return common::debug_f32(f);
}

struct Fields {
    std::string text;
    void add(std::string_view name, float v) { put(name, decimal(v)); }
    void add(std::string_view name, std::uint32_t v) { put(name, fmt::format("{}", v)); }
    void add(std::string_view name, bool v) { put(name, v ? "true" : "false"); }
    void add(std::string_view name, std::string_view v) { put(name, v); }
    void put(std::string_view name, std::string_view v) {
        text += text.empty() ? " { " : ", ";
        text += fmt::format("{}: {}", name, v);
    }
};

}  // namespace

std::string point_text(glm::vec3 p) {
    return fmt::format("[{:.0f}, {:.0f}, {:.0f}]", p.x, p.y, p.z);
}

std::string matrix_text(const glm::mat4& m) {
    std::string out = "[";
    for (int c = 0; c < 4; ++c) {
        out += c == 0 ? "[" : ", [";
        for (int r = 0; r < 4; ++r) out += (r == 0 ? "" : ", ") + decimal(m[c][r]);
        out += "]";
    }
    return out + "]";
}

std::string swarm_text(const sc::Swarm& swarm) {
    Fields f;
    std::string_view kind;
    if (const auto* m = std::get_if<sc::Murmuration>(&swarm)) {
        kind = "Murmuration";
        f.add("birds", m->birds);
        f.add("radius", m->radius);
    } else if (const auto* s = std::get_if<sc::Skein>(&swarm)) {
        kind = "Skein";
        f.add("geese", s->geese);
        f.add("heading", s->heading);
        f.add("travel", s->travel);
        f.add("speed", s->speed);
        f.add("every", s->every);
        f.add("phase", s->phase);
    } else if (const auto* h = std::get_if<sc::Holograms>(&swarm)) {
        kind = "Holograms";
        f.add("pyramids", h->pyramids);
        f.add("radius", h->radius);
    } else if (const auto* v = std::get_if<sc::Fleet>(&swarm)) {
        kind = "Fleet";
        f.add("vessel", sc::variant_name(v->vessel));
        f.add("ships", v->ships);
        f.add("radius", v->radius);
        f.add("speed", v->speed);
        f.add("turn", v->turn);
        f.add("phase", v->phase);
        f.add("lit", v->lit);
    } else if (const auto* a = std::get_if<sc::Flight>(&swarm)) {
        kind = "Flight";
        f.add("craft", sc::variant_name(a->craft));
        f.add("count", a->count);
        f.add("heading", a->heading);
        f.add("travel", a->travel);
        f.add("speed", a->speed);
        f.add("every", a->every);
        f.add("phase", a->phase);
        f.add("circle", a->circle);
        f.add("laps", a->laps);
        f.add("circling", a->circling);
    }
    return std::string(kind) + (f.text.empty() ? "" : f.text + " }");
}

bool valid_text(std::string_view bytes) {
    return common::is_utf8(bytes);
}

}  // namespace client::life
