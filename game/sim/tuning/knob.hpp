#pragma once
// One tuning knob: a number inside the car's parameters that the developer
// tuning panel shows and changes, with its name, panel section, unit, range
// and the value it has on the stock car.

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/sim/car/params.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::tuning {

struct Knob {
    std::string name{};     // dotted and unique: "wheels.front.spring_rate"
    std::string section{};  // the panel's section: "Front wheels"
    std::string unit{};     // shown beside the value: "N/m"
    std::function<Fixed(const car::CarParams&)> get{};
    std::function<void(car::CarParams&, Fixed)> set{};
    Fixed min{};
    Fixed max{};
    Fixed stock{};     // `get` of the stock car when the table was built
    bool log = false;  // the slider moves on a logarithmic scale; then min > 0
};

// Gathers knobs in order against a stock car, checking each as it comes.
class KnobTableBuilder {
public:
    explicit KnobTableBuilder(car::CarParams stock);

    // Takes the knob's stock value from the builder's car and appends it. A
    // range that is empty, a logarithmic range that reaches down to 0, a
    // stock value outside the range (beyond 1e-9) or a name already in the
    // table is a defect of the build and stops the program.
    void add(Knob knob);

    std::vector<Knob> finish() &&;

private:
    car::CarParams stock_;
    std::vector<Knob> knobs_;
    std::unordered_set<std::string> names_;
};

}  // namespace game::sim::tuning
