#include "kelvane-impl/resource/model/error.hpp"

#include <memory>
#include <utility>

#include "common/text.hpp"

namespace kelvane_impl::resource::model {

std::string ModelLoadError::display() const {
    if (const auto* visit = std::get_if<model_load_error::Visit>(this))
        return "An error occurred while reading a data source: " + visit->error.to_string();
    if (const auto* unsupported = std::get_if<model_load_error::NotSupported>(this))
        return "Model format is not supported: " + unsupported->text;
    const auto& fbx = std::get<model_load_error::Fbx>(*this);
    return fbx.file + ": " + fbx.error.to_string();
}

std::string ModelLoadError::debug() const {
    if (const auto* visit = std::get_if<model_load_error::Visit>(this))
        return "Visit(" + visit->error.debug() + ")";
    if (const auto* unsupported = std::get_if<model_load_error::NotSupported>(this))
        return "NotSupported(" + common::debug_quoted(unsupported->text) + ")";
    return "Fbx(" + std::get<model_load_error::Fbx>(*this).error.debug() + ")";
}

namespace {

struct ModelErrorObject final : kelvane_resource::ErrorObject {
    ModelLoadError error;
    explicit ModelErrorObject(ModelLoadError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

}  // namespace

kelvane_resource::LoadError into_load_error(ModelLoadError error) {
    return kelvane_resource::LoadError(std::make_shared<ModelErrorObject>(std::move(error)));
}

}  // namespace kelvane_impl::resource::model
