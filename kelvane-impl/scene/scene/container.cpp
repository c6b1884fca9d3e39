#include "kelvane-impl/scene/scene/container.hpp"

#include "common/panic.hpp"
#include "kelvane-impl/scene/animation/absm.hpp"
#include "kelvane-impl/scene/animation/player.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/decal/decal.hpp"
#include "kelvane-impl/scene/dim2/collider/collider.hpp"
#include "kelvane-impl/scene/dim2/joint/joint.hpp"
#include "kelvane-impl/scene/dim2/rectangle/rectangle.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/joint/joint.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/navmesh/navmesh.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/scene/ragdoll/ragdoll.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/sound/listener.hpp"
#include "kelvane-impl/scene/sound/sound.hpp"
#include "kelvane-impl/scene/sprite/sprite.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"
#include "kelvane-impl/scene/tilemap/tile_map.hpp"

namespace kelvane_impl::scene {

namespace {

kelvane_core::uuid::Uuid uuid_of(std::string_view text) {
    auto uuid = kelvane_core::uuid::Uuid::parse(text);
    if (!uuid) common::panic("A built-in node kind has a malformed UUID.");
    return *uuid;
}

}  // namespace

SceneHandle SceneContainer::add(Scene scene) {
    sound_engine_.state()->add_context(scene.graph.sound_context.native);
    return pool_.spawn(std::move(scene));
}

void SceneContainer::remove(SceneHandle handle) {
    if (!is_valid_handle(handle)) common::panic("The handle must be valid!");
    {
        auto state = sound_engine_.state();
        state->remove_context(pool_.borrow(handle).graph.sound_context.native);
    }
    removed_scenes_.emplace_back(handle, pool_.free(handle));
}

const Scene& SceneContainer::operator[](SceneHandle handle) const {
    auto scene = pool_.try_borrow(handle);
    if (!scene) common::panic("The handle must be valid!");
    return **scene;
}

Scene& SceneContainer::operator[](SceneHandle handle) {
    auto scene = pool_.try_borrow_mut(handle);
    if (!scene) common::panic("The handle must be valid!");
    return **scene;
}

const std::vector<BuiltinNodeKind>& builtin_node_kinds() {
    static const std::vector<BuiltinNodeKind> kinds{
        {"Collider2D",
         uuid_of("2b1659ea-a116-4224-bcd4-7931e3ae3b40"),
         "Physics 2D",
         {"Collider"},
         {"Collider 2D"}},
        {"Joint2D",
         uuid_of("b8d66eda-b69f-4c57-80ba-d76665573565"),
         "Physics 2D",
         {"Ball Joint 2D", "Prismatic Joint 2D", "Fixed Joint 2D"},
         {"Ball Joint 2D", "Prismatic Joint 2D", "Fixed Joint 2D"}},
        {"Rectangle",
         uuid_of("bb57b5e0-367a-4490-bf30-7f547407d5b5"),
         "2D",
         {"Rectangle (2D Sprite)"},
         {"Sprite (2D)"}},
        {"RigidBody2D",
         uuid_of("0b242335-75a4-4c65-9685-3e82a8979047"),
         "Physics 2D",
         {"Rigid Body"},
         {"Rigid Body 2D"}},
        {"DirectionalLight",
         uuid_of("8b8248e1-1cdf-42a3-9abe-0691de82c519"),
         "Light",
         {"Directional Light"},
         {"DirectionalLight"}},
        {"PointLight",
         uuid_of("c81dcc31-7cb9-465f-abd9-b385ac6f4d37"),
         "Light",
         {"Point Light"},
         {"PointLight"}},
        {"SpotLight",
         uuid_of("9856a3c1-ced7-47ec-b682-4dc4dea89d8f"),
         "Light",
         {"Spot Light"},
         {"SpotLight"}},
        {"Mesh",
         uuid_of("caaf9d7b-bd74-48ce-b7cc-57e9dc65c2e6"),
         "Mesh",
         {"Empty", "Cube", "Cone", "Cylinder", "Sphere", "Quad"},
         {"", "Cube", "Cone", "Cylinder", "Sphere", "Quad"}},
        {"ParticleSystem",
         uuid_of("8b210eff-97a4-494f-ba7a-a581d3f4a442"),
         "",
         {"Particle System"},
         {"ParticleSystem"}},
        {"Sound",
         uuid_of("28621735-8cd1-4fad-8faf-ecd24bf8aa99"),
         "Sound",
         {"Sound Source"},
         {"Sound Source"}},
        {"Listener", uuid_of("2c7dabc1-5666-4256-b020-01532701e4c6"), "Sound", {"Listener"}, {"Listener"}},
        {"Camera", uuid_of("198d3aca-433c-4ce1-bb25-3190699b757f"), "", {"Camera"}, {"Camera"}},
        {"Collider", uuid_of("bfaa2e82-9c19-4b99-983b-3bc115744a1d"), "Physics", {"Collider"}, {"Collider"}},
        {"Decal", uuid_of("c4d24e48-edd1-4fb2-ad82-4b3d3ea985d8"), "", {"Decal"}, {"Decal"}},
        {"Joint",
         uuid_of("439d48f5-e3a3-4255-aa08-353c1ca42e3b"),
         "Physics",
         {"Revolute Joint", "Ball Joint", "Prismatic Joint", "Fixed Joint"},
         {"Revolute Joint", "Ball Joint", "Prismatic Joint", "Fixed Joint"}},
        {"Pivot", uuid_of("dd2ecb96-b1f4-4ee0-943b-2a4d1844e3bb"), "", {"Pivot"}, {"Pivot"}},
        {"RigidBody",
         uuid_of("4be15a7c-3566-49c4-bba8-2f4ccc57ffed"),
         "Physics",
         {"Rigid Body"},
         {"Rigid Body"}},
        {"Sprite", uuid_of("60fd7e34-46c1-4ae9-8803-1f5f4c341518"), "", {"Sprite (3D)"}, {"Sprite"}},
        {"Terrain", uuid_of("4b0a7927-bcd8-41a3-949a-dd10fba8e16a"), "", {"Terrain"}, {"Terrain"}},
        {"AnimationPlayer",
         uuid_of("44d1c94e-354f-4f9a-b918-9d31c28aa16a"),
         "Animation",
         {"Animation Player"},
         {"Animation Player"}},
        {"AnimationBlendingStateMachine",
         uuid_of("4b08c753-2a10-41e3-8fb2-4fd0517e86bc"),
         "Animation",
         {"Animation Blending State Machine"},
         {"Animation Blending State Machine"}},
        {"NavigationalMesh", uuid_of("d0ce963c-b50a-4707-bd21-af6dc0d1c668"), "", {"Navmesh"}, {"Navmesh"}},
        {"Ragdoll", uuid_of("f4441683-dcef-472d-9d7d-4adca4579107"), "Physics", {"Ragdoll"}, {"Ragdoll"}},
        {"TileMap", uuid_of("aa9a3385-a4af-4faf-a69a-8d3af1a3aa67"), "2D", {"Tile Map"}, {"Tile Map"}},
        {"ReflectionProbe",
         uuid_of("7e0c138f-e371-4045-bd2c-ff5b165c7ee6"),
         "Light",
         {"Reflection Probe"},
         {"Reflection Probe"}},
    };
    return kinds;
}

void register_builtin_node_kinds(node::GraphNodeConstructorContainer& container) {
    // In the table's order, one line per row; the kinds still to come take
    // their rows' places.
    container.add<dim2::collider::Collider>();
    container.add<dim2::joint::Joint>();
    container.add<dim2::rectangle::Rectangle>();
    container.add<dim2::rigidbody::RigidBody>();
    container.add<light::directional::DirectionalLight>();
    container.add<light::point::PointLight>();
    container.add<light::spot::SpotLight>();
    container.add<mesh::Mesh>();
    container.add<particle_system::ParticleSystem>();
    container.add<sound::Sound>();
    container.add<sound::listener::Listener>();
    container.add<camera::Camera>();
    container.add<collider::Collider>();
    container.add<decal::Decal>();
    container.add<joint::Joint>();
    container.add<pivot::Pivot>();
    container.add<rigidbody::RigidBody>();
    container.add<sprite::Sprite>();
    container.add<terrain::Terrain>();
    container.add<animation::AnimationPlayer>();
    container.add<animation::AnimationBlendingStateMachine>();
    container.add<navmesh::NavigationalMesh>();
    container.add<ragdoll::Ragdoll>();
    container.add<tilemap::TileMap>();
    container.add<probe::ReflectionProbe>();
}

std::unique_ptr<node::GraphNodeConstructorContainer> new_node_constructor_container() {
    auto container = std::make_unique<node::GraphNodeConstructorContainer>();
    register_builtin_node_kinds(*container);
    return container;
}

}  // namespace kelvane_impl::scene
