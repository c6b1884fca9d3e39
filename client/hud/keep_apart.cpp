#include "client/hud/keep_apart.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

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

// How far a place is from a piece's own: sideways costs more than up or
// down, so a line keeps its column where it can.
float away(const Rect& from, const Rect& to) {
    return 2.0f * std::abs(to.x - from.x) + std::abs(to.y - from.y);
}

// The nearest place for `r` that crosses nothing standing: beside an edge
// of something standing, or held inside the window's edges; none when no
// such place is free.
std::optional<Rect> nearest_free(const Rect& r, Moves moves, std::span<const Stood> standing,
                                 glm::vec2 window, float gap) {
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
            const float cost = away(r, Rect{x, y, r.width, r.height});
            if (cost >= best_cost) continue;
            const Rect at{x, y, r.width, r.height};
            if (!free_at(at, standing, window)) continue;
            best = at;
            best_cost = cost;
        }
    return best;
}

// The piece's rectangle drawn at `fit` of its size, or in its `form`-th
// narrower break, about the top middle of its own.
Rect shaped(const Piece& p, float fit, std::size_t form) {
    glm::vec2 size{p.r.width * fit, p.r.height * fit};
    if (form > 0 && form <= p.narrower.size()) size = p.narrower[form - 1];
    return {p.r.x + (p.r.width - size.x) / 2.0f, p.r.y, size.x, size.y};
}

// Where a piece that cannot stand at its own place goes: where it was
// moved to the step before while that is free, else the nearest free place,
// else smaller (if it shrinks), else its rows broken narrower; none when
// nothing has room.
struct Found {
    Rect r;
    float fit = 1.0f;
    std::size_t form = 0;
};

std::optional<Found> find_place(const Piece& p, std::span<const Stood> standing, glm::vec2 window,
                                float gap) {
    // Where it was moved to the step before, while that is free and no
    // place much nearer its own has come free: a neighbour's text a little
    // narrower does not call it back, but a line pushed across the window
    // by a notice comes back beside its own place once the notice goes.
    // (A kept place within that distance of its own needs no search.)
    const float stray = 0.5f * window.x;
    std::optional<Rect> moved;
    if (p.before && (p.before->fit == 1.0f || p.shrinks) && p.before->form <= p.narrower.size()) {
        Rect again = shaped(p, p.before->fit, p.before->form);
        again.x += p.before->dx;
        again.y += p.before->dy;
        if (free_at(again, standing, window)) {
            const float kept_away = away(p.r, again);
            if (kept_away <= stray) return Found{again, p.before->fit, p.before->form};
            moved = nearest_free(p.r, p.moves, standing, window, gap);
            if (!moved || kept_away - away(p.r, *moved) <= stray)
                return Found{again, p.before->fit, p.before->form};
        }
    }
    if (!moved) moved = nearest_free(p.r, p.moves, standing, window, gap);
    // A centred piece with no free place above or under takes one
    // beside before it waits.
    if (!moved && p.moves == Moves::Up_down && !p.shrinks)
        moved = nearest_free(p.r, Moves::Anywhere, standing, window, gap);
    // A tenth smaller at a time, the least share last.
    float fit = 1.0f;
    const float least = std::clamp(p.least, 0.05f, 1.0f);
    for (int tenths = 9; !moved && p.shrinks && fit > least; --tenths) {
        fit = std::max(static_cast<float>(tenths) / 10.0f, least);
        const Rect smaller = shaped(p, fit, 0);
        if (free_at(smaller, standing, window))
            moved = smaller;
        else
            moved = nearest_free(smaller, p.moves, standing, window, gap);
    }
    // Its rows broken narrower, the widest break that has room.
    std::size_t form = 0;
    for (std::size_t i = 1; !moved && i <= p.narrower.size(); ++i) {
        const Rect narrower = shaped(p, 1.0f, i);
        if (empty(narrower)) continue;
        moved = free_at(narrower, standing, window)
                    ? std::optional<Rect>(narrower)
                    : nearest_free(narrower, p.moves == Moves::Up_down ? Moves::Anywhere : p.moves, standing,
                                   window, gap);
        if (!moved) continue;
        form = i;
        fit = 1.0f;
    }
    if (!moved) return std::nullopt;
    return Found{*moved, fit, form};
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
    // Where a piece stands, at the share and in the form it was given.
    const auto stand = [&](const Piece& p, const Rect& r, float fit, std::size_t form) {
        standing.push_back({r, p.others_wait});
        const Rect home = shaped(p, fit, form);
        const std::optional<Kept> kept =
            r == p.r ? std::nullopt : std::optional<Kept>(Kept{r.x - home.x, r.y - home.y, fit, form});
        out.push_back({true, r, fit, form, kept});
    };
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const Piece& p = pieces[index];
        if (empty(p.r)) {
            out.push_back({true, p.r, 1.0f, 0, std::nullopt});
            continue;
        }
        // Under the scoreboard everything waits where it is.
        const bool under =
            std::ranges::any_of(standing, [&](const Stood& s) { return s.others_wait && cross(p.r, s.r); });
        if (p.moves == Moves::Stands) {
            // It makes way for nothing, so where it would cross what stands
            // already, or pass the window's edge, it waits.
            if (under || !free_at(p.r, standing, window)) {
                out.push_back({false, p.r, 1.0f, 0, std::nullopt});
                continue;
            }
            stand(p, p.r, 1.0f, 0);
            continue;
        }
        if (under) {
            out.push_back({false, p.r, 1.0f, 0, std::nullopt});
            continue;
        }
        if (free_at(p.r, standing, window)) {
            stand(p, p.r, 1.0f, 0);
            continue;
        }
        if (p.moves == Moves::Never) {
            out.push_back({false, p.r, 1.0f, 0, std::nullopt});
            continue;
        }
        // A piece that must move first looks for a place that leaves the
        // lower ones their own places, so a notice that comes does not push
        // the hint from its row into another; only where there is none does
        // it take one of theirs.
        std::vector<Stood> homes_kept = standing;
        for (const Piece& later : pieces.subspan(index + 1))
            if (!empty(later.r)) homes_kept.push_back({later.r, false});
        std::optional<Found> found = find_place(p, homes_kept, window, gap);
        if (!found) found = find_place(p, standing, window, gap);
        if (found)
            stand(p, found->r, found->fit, found->form);
        else
            out.push_back({false, p.r, 1.0f, 0, std::nullopt});
    }
    return out;
}

}  // namespace client::hud
