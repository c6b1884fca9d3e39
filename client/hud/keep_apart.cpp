#include "client/hud/keep_apart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace client::hud {

namespace {

bool empty(const Rect& r) {
    return !(r.width > 0.0f) || !(r.height > 0.0f);
}

bool inside(const Rect& r, glm::vec2 window) {
    constexpr float SLACK = 0.5f;  // a pixel's rounding
    return r.x >= -SLACK && r.y >= -SLACK && r.x + r.width <= window.x + SLACK &&
           r.y + r.height <= window.y + SLACK;
}

struct Stood {
    Rect r;
    bool others_wait = false;
};

bool free_at(const Rect& r, std::span<const Stood> standing, glm::vec2 window) {
    if (!inside(r, window)) return false;
    return std::ranges::none_of(standing, [&](const Stood& s) { return cross(r, s.r); });
}

// The nearest place for `r` that crosses nothing standing: beside an edge
// of something standing, or held inside the window's edges; none when no
// such place is free.
std::optional<Rect> nearest_free(const Rect& r, Moves moves, std::span<const Stood> standing, glm::vec2 window,
                                 float gap) {
    std::vector<float> xs{r.x};
    std::vector<float> ys{r.y, std::clamp(r.y, 0.0f, std::max(0.0f, window.y - r.height))};
    if (moves == Moves::Anywhere) xs.push_back(std::clamp(r.x, 0.0f, std::max(0.0f, window.x - r.width)));
    for (const Stood& s : standing) {
        ys.push_back(s.r.y + s.r.height + gap);
        ys.push_back(s.r.y - gap - r.height);
        if (moves == Moves::Anywhere) {
            xs.push_back(s.r.x + s.r.width + gap);
            xs.push_back(s.r.x - gap - r.width);
        }
    }
    std::optional<Rect> best;
    float best_cost = std::numeric_limits<float>::infinity();
    for (const float x : xs)
        for (const float y : ys) {
            // Sideways costs more than up or down: a line keeps its column
            // where it can.
            const float cost = 2.0f * std::abs(x - r.x) + std::abs(y - r.y);
            if (cost >= best_cost) continue;
            const Rect at{x, y, r.width, r.height};
            if (!free_at(at, standing, window)) continue;
            best = at;
            best_cost = cost;
        }
    return best;
}

}  // namespace

bool cross(const Rect& a, const Rect& b) {
    return !empty(a) && !empty(b) && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

std::vector<Standing> keep_apart(std::span<const Piece> pieces, glm::vec2 window, float gap) {
    std::vector<Standing> out;
    out.reserve(pieces.size());
    std::vector<Stood> standing;
    for (const Piece& p : pieces) {
        if (empty(p.r)) {
            out.push_back({true, p.r});
            continue;
        }
        // Under the scoreboard everything waits where it is.
        const bool under = std::ranges::any_of(standing, [&](const Stood& s) { return s.others_wait && cross(p.r, s.r); });
        if (p.moves == Moves::Stands) {
            // It makes way for nothing, so where it would cross what stands
            // already, or pass the window's edge, it waits.
            if (under || !free_at(p.r, standing, window)) {
                out.push_back({false, p.r});
                continue;
            }
            standing.push_back({p.r, p.others_wait});
            out.push_back({true, p.r});
            continue;
        }
        if (!under && free_at(p.r, standing, window)) {
            standing.push_back({p.r, p.others_wait});
            out.push_back({true, p.r});
            continue;
        }
        std::optional<Rect> moved =
            !under && p.moves != Moves::Never ? nearest_free(p.r, p.moves, standing, window, gap) : std::nullopt;
        // A centred piece with no free place above or under takes one
        // beside before it waits.
        if (!moved && !under && p.moves == Moves::Up_down && !p.shrinks)
            moved = nearest_free(p.r, Moves::Anywhere, standing, window, gap);
        // A tenth smaller at a time, the least share last.
        float fit = 1.0f;
        const float least = std::clamp(p.least, 0.05f, 1.0f);
        for (int tenths = 9; !moved && !under && p.shrinks && fit > least; --tenths) {
            fit = std::max(static_cast<float>(tenths) / 10.0f, least);
            const Rect smaller{p.r.x + p.r.width * (1.0f - fit) / 2.0f, p.r.y, p.r.width * fit, p.r.height * fit};
            if (free_at(smaller, standing, window))
                moved = smaller;
            else
                moved = nearest_free(smaller, p.moves, standing, window, gap);
        }
        if (moved) {
            standing.push_back({*moved, p.others_wait});
            out.push_back({true, *moved, fit});
        } else {
            out.push_back({false, p.r});
        }
    }
    return out;
}

}  // namespace client::hud
