#pragma once
// A ski under one wheel, drawn in place of the tyre while the wheel glides
// on water: a thin curved body whose tip rises, and its fittings (a keel, a
// pylon from the hub, two struts and a hub drum). Car space relative to the
// wheel centre; the ski's bottom lies 14 mm above the tyre's lowest point.

#include "client/car/car_mesh/shapes.hpp"

namespace client::car::car_mesh {

// The ski for tyre radius `radius`: the body into `body`, the fittings into
// `fittings`.
void ski_faces(MeshBuilder& body, MeshBuilder& fittings, float radius);

}  // namespace client::car::car_mesh
