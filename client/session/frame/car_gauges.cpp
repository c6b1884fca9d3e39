#include "client/session/frame/car_gauges.hpp"

#include <algorithm>
#include <cmath>

namespace client::session::frame {

namespace {

// What a tyre pair's coat of one ground looks like: its colour (linear RGB)
// and how much of a whole coat the amount shows.
struct CoatLook {
    glm::vec3 colour{0.0f};
    float scale = 0.0f;
};

CoatLook coat_look(game::track::SurfaceKind ground) {
    using game::track::SurfaceKind;
    switch (ground) {
        case SurfaceKind::Grass:
            return {{0.052f, 0.043f, 0.019f}, 0.125f};
        case SurfaceKind::Snow:
            return {{0.82f, 0.85f, 0.9f}, 0.3125f};
        case SurfaceKind::Mud:
            return {{0.075f, 0.045f, 0.025f}, 0.5f};
        default:
            return {};
    }
}

glm::vec4 pair_coat(const game::sim::car::WheelState& first, const game::sim::car::WheelState& second) {
    const double a = first.coat.amount.to_f64(), b = second.coat.amount.to_f64();
    const game::track::SurfaceKind ground = b > a ? second.coat.surface : first.coat.surface;
    const CoatLook look = coat_look(ground);
    return {look.colour, static_cast<float>(a + b) * look.scale};
}

}  // namespace

float shown_speed(const game::sim::car::CarState& car, std::string_view unit) {
    const float along = std::abs(static_cast<float>(car.forward_speed().to_f64()));  // m/s
    return along * (unit == "mph" ? 3600.0f / 1609.344f : 3.6f);
}

std::array<glm::vec4, 2> tyre_coats(const game::sim::car::CarState& car) {
    return {pair_coat(car.wheels[0], car.wheels[1]), pair_coat(car.wheels[2], car.wheels[3])};
}

void show_gauges(kelvane_impl::scene::graph::Graph& graph, car::car_mesh::CarNodes& car,
                 const game::race::RunState& run, std::string_view unit, float time, bool always_booster) {
    const game::sim::car::CarState& state = run.car;
    car.set_speed(graph, shown_speed(state, unit));
    // 60 / 2π: the crankshaft's rad/s as rpm for the shift lights.
    const float rpm = static_cast<float>(state.engine.omega.to_f64()) * 9.549296585513721f;
    car.set_revs(state.drivetrain.gear, state.engine.limiter_active, rpm, time);
    car.set_brake(static_cast<float>(state.brake.to_f64()));
    const bool burning =
        always_booster || (run.effects.rocket_left > 0 && run.phase != game::race::Phase::Finished);
    const float strength = std::clamp(static_cast<float>(state.ecu_throttle.to_f64()), 0.0f, 1.0f);
    car.set_booster(graph, burning, strength, time);
}

}  // namespace client::session::frame
