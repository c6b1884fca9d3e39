#include "client/effects/piece_tells/piece_events.hpp"

#include <glm/geometric.hpp>

namespace client::effects::piece_tells {

namespace piece_events_detail {

glm::vec3 v3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

// The state of global body `b`, when the run holds it.
const game::sim::bodies::BodyState* body_state(const game::sim::bodies::Pieces& pieces,
                                               const game::sim::bodies::PiecesRun& run, std::size_t b) {
    if (b >= pieces.bodies.size()) return nullptr;
    const std::size_t piece = pieces.bodies[b].piece;
    if (piece >= pieces.pieces.size() || piece >= run.pieces.size()) return nullptr;
    const std::size_t first = pieces.pieces[piece].bodies.first;
    if (b < first) return nullptr;
    const auto& bodies = run.pieces[piece]->bodies;
    return b - first < bodies.size() ? &bodies[b - first] : nullptr;
}

}  // namespace piece_events_detail

std::vector<glm::vec3> CannonShots::fired(const game::sim::bodies::Pieces& pieces,
                                          const game::sim::bodies::PiecesRun& run, std::uint8_t now) {
    using piece_events_detail::v3;
    const auto& pools = pieces.features.pools;
    const auto& states = run.features->pools;
    std::vector<glm::vec3> out;
    if (now == tag && seen.size() == states.size()) {
        for (std::size_t i = 0; i < states.size() && i < pools.size(); ++i) {
            const auto& shot = states[i].last_shot;
            if (!shot || shot == seen[i] || !pools[i].turret) continue;
            const glm::vec3 aim = v3(states[i].aim);
            const float len = glm::length(aim);
            const glm::vec3 dir = len > 1e-6f ? aim / len : glm::vec3(0.0f, 0.0f, 1.0f);
            out.push_back(v3(pools[i].position) + dir * static_cast<float>(pools[i].turret->reach.to_f64()));
        }
    }
    tag = now;
    seen.clear();
    for (const auto& state : states) seen.push_back(state.last_shot);
    return out;
}

std::vector<glm::vec3> FlipperFlicks::flicked(const game::sim::bodies::Pieces& pieces,
                                              const game::sim::bodies::PiecesRun& run, std::uint8_t now) {
    using piece_events_detail::v3;
    const auto& thrusters = pieces.features.thrusters;
    const auto& states = run.features->thrusters;
    const auto last_firing = [](const game::sim::features::ThrusterRun& s) {
        return s.started ? std::optional<std::uint64_t>(s.start) : std::nullopt;
    };
    std::vector<glm::vec3> out;
    if (now == tag && seen.size() == states.size()) {
        for (std::size_t i = 0; i < states.size() && i < thrusters.size(); ++i) {
            const auto firing = last_firing(states[i]);
            if (!firing || firing == seen[i]) continue;
            const std::size_t b = thrusters[i].body;
            if (b >= pieces.bodies.size() || pieces.bodies[b].shape != game::sim::bodies::BodyShape::Bat)
                continue;
            if (const auto* body = piece_events_detail::body_state(pieces, run, b))
                out.push_back(v3(body->position));
        }
    }
    tag = now;
    seen.clear();
    for (const auto& state : states) seen.push_back(last_firing(state));
    return out;
}

std::vector<std::pair<glm::vec3, float>> BallHits::hits(const game::sim::bodies::Pieces& pieces,
                                                        const game::sim::bodies::PiecesRun& run,
                                                        std::uint8_t now) {
    using piece_events_detail::v3;
    std::vector<BallWatch> balls;
    std::vector<glm::vec3> where;
    for (const auto& pool : pieces.features.pools) {
        if (pool.piece >= pieces.pieces.size()) continue;
        const auto& piece = pieces.pieces[pool.piece];
        const bool cannon = piece.name && piece.name->find("cannon") != std::string::npos;
        if (!pool.turret && !cannon) continue;
        for (std::size_t b = piece.bodies.first; b < piece.bodies.end; ++b) {
            BallWatch ball;
            ball.piece = pool.piece;
            ball.body = b - piece.bodies.first;
            glm::vec3 at{0.0f};
            if (const auto* state = piece_events_detail::body_state(pieces, run, b)) {
                ball.in_play = !state->lost;
                ball.velocity = v3(state->velocity);
                at = v3(state->position);
            }
            balls.push_back(ball);
            where.push_back(at);
        }
    }
    std::vector<std::pair<glm::vec3, float>> out;
    if (now == tag && balls.size() == watch.size() && !balls.empty())
        for (std::size_t k = 0; k < balls.size(); ++k)
            if (watch[k].in_play && balls[k].in_play)
                out.emplace_back(where[k], glm::length(balls[k].velocity - watch[k].velocity));
    watch = std::move(balls);
    tag = now;
    return out;
}

}  // namespace client::effects::piece_tells
