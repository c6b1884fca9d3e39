#include "kelvane-impl/engine/resource_loaders.hpp"

#include "kelvane-impl/resource/curve/curve.hpp"
#include "kelvane-impl/resource/gltf/loader.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/resource/model/loader.hpp"
#include "kelvane-impl/scene/mesh/surface/loader.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"
#include "kelvane-impl/scene/tilemap/brush.hpp"
#include "kelvane-impl/scene/tilemap/data.hpp"
#include "kelvane-impl/scene/tilemap/tile_collider.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-impl/scene/tilemap/tileset_loader.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-material/loader.hpp"
#include "kelvane-material/shader/loader.hpp"
#include "kelvane-sound/buffer/loader.hpp"
#include "kelvane-sound/renderer/hrtf.hpp"
#include "kelvane-texture/loader.hpp"
#include "kelvane-texture/texture_resource.hpp"
#include "kelvane-ui/font/builtin.hpp"
#include "kelvane-ui/style/style.hpp"
#include "kelvane-ui/widget/resource.hpp"

namespace kelvane_impl::engine {

namespace {

void add_built_in_resources(kelvane_resource::BuiltInResourcesContainer& built_ins) {
    kelvane_material::shader::register_built_in_shaders(built_ins);
    built_ins.add(resource::gltf::gltf_shader());
    built_ins.add(resource::gltf::gltf_foliage_shader());
    built_ins.add(resource::gltf::gltf_double_sided_shader());
    for (const auto* face : {&scene::skybox::built_in_front(), &scene::skybox::built_in_back(),
                             &scene::skybox::built_in_top(), &scene::skybox::built_in_bottom(),
                             &scene::skybox::built_in_left(), &scene::skybox::built_in_right()})
        built_ins.add(*face);
    kelvane_ui::register_built_in_fonts(built_ins);
    built_ins.add(kelvane_texture::texture_resource::placeholder());
    built_ins.add(kelvane_texture::texture_resource::pure_color());
    built_ins.add(kelvane_ui::default_style());
    built_ins.add(kelvane_ui::light_style());
    kelvane_material::register_built_in_materials(built_ins);
    scene::mesh::surface::register_built_in_surfaces(built_ins);
}

void add_constructors(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<kelvane_texture::Texture>();
    constructors.add<kelvane_material::shader::Shader>();
    constructors.add<resource::model::Model>();
    resource::curve::register_curve_resource_constructor(constructors);
    constructors.add<kelvane_sound::buffer::SoundBuffer>();
    constructors.add<kelvane_sound::renderer::HrirSphereResourceData>();
    constructors.add<kelvane_material::Material>();
    kelvane_ui::register_font_constructor(constructors);
    constructors.add<kelvane_ui::UserInterfaceData>();
    constructors.add<scene::mesh::surface::SurfaceData>();
    constructors.add<scene::tilemap::tileset::TileSet>();
    constructors.add<scene::tilemap::brush::TileMapBrush>();
    constructors.add<scene::tilemap::data::TileMapData>();
    constructors.add<scene::tilemap::tile_collider::CustomTileCollider>();
    constructors.add<kelvane_ui::Style>();
}

void add_loaders(
    kelvane_resource::ResourceLoadersContainer& loaders,
    const kelvane_resource::ResourceManager& resource_manager,
    const std::shared_ptr<script::SerializationContext>& serialization_context,
    const std::shared_ptr<kelvane_ui::WidgetConstructorContainer>& widget_constructors,
    const std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer>& dyn_type_constructors) {
    // glTF models look for their textures from their own folder upwards and read their images.
    loaders.set(std::make_shared<resource::gltf::GltfLoader>(
        resource_manager, resource::model::ModelImportOptions{resource::model::search::RecursiveUp{}},
        false));
    loaders.set(std::make_shared<resource::model::ModelLoader>(resource_manager, serialization_context,
                                                               dyn_type_constructors));
    loaders.set(std::make_shared<kelvane_texture::TextureLoader>(kelvane_texture::TextureImportOptions{}));
    loaders.set(std::make_shared<kelvane_sound::buffer::SoundBufferLoader>());
    loaders.set(std::make_shared<kelvane_material::shader::ShaderLoader>());
    loaders.set(std::make_shared<resource::curve::CurveLoader>());
    loaders.set(std::make_shared<kelvane_sound::renderer::HrirSphereLoader>());
    loaders.set(std::make_shared<kelvane_material::MaterialLoader>(resource_manager));
    loaders.set(std::make_shared<kelvane_ui::FontLoader>());
    // The toolkit reads no dynamic type, so its loader is not given them.
    loaders.set(std::make_shared<kelvane_ui::UserInterfaceLoader>(resource_manager, widget_constructors));
    loaders.set(std::make_shared<scene::mesh::surface::SurfaceDataLoader>());
    loaders.set(std::make_shared<scene::tilemap::tileset::TileSetLoader>(resource_manager));
    loaders.set(std::make_shared<scene::tilemap::brush::TileMapBrushLoader>(resource_manager));
    loaders.set(std::make_shared<kelvane_ui::StyleLoader>());
}

}  // namespace

void initialize_resource_manager_loaders(
    const kelvane_resource::ResourceManager& resource_manager,
    const std::shared_ptr<script::SerializationContext>& serialization_context,
    const std::shared_ptr<kelvane_ui::WidgetConstructorContainer>& widget_constructors,
    const std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer>& dyn_type_constructors) {
    auto state = resource_manager.state();
    add_built_in_resources(state->built_in_resources);
    {
        auto constructors = state->constructors()->safe_lock();
        add_constructors(*constructors);
    }
    auto loaders = state->loaders()->safe_lock();
    add_loaders(*loaders, resource_manager, serialization_context, widget_constructors,
                dyn_type_constructors);
}

}  // namespace kelvane_impl::engine
