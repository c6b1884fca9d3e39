#include "client/audio/ski_class.hpp"

namespace client::audio {

SkiClass ski_class(game::track::SurfaceKind kind) {
    using K = game::track::SurfaceKind;
    switch (kind) {
        case K::Asphalt:
        case K::Concrete:
        case K::Kerb:
        case K::Metal:
        case K::Wall:
            return SkiClass::Sparks;
        case K::Dirt:
            return SkiClass::DirtSparks;
        case K::Ice:
            return SkiClass::IceSpray;
        case K::Wood:
        case K::Plastic:
            return SkiClass::Shavings;
        default:
            return SkiClass::None;
    }
}

}  // namespace client::audio
