#pragma once
// Why a model file could not be loaded: the native scene's visitor error, a
// file format no model reader knows, or the FBX path's own error. Its display
// text becomes the model resource's error text; its debug form (the case's
// name, then the payload's debug form in parentheses) is what a scene that
// uses the model logs when it waits on it.

#include <string>
#include <variant>

#include "kelvane-core/visitor/error.hpp"
#include "kelvane-impl/resource/fbx/error.hpp"
#include "kelvane-resource/state.hpp"

namespace kelvane_impl::resource::model {

namespace model_load_error {
struct Visit {
    kelvane_core::visitor::VisitError error;
};
struct NotSupported {
    std::string text;
};
struct Fbx {
    fbx::error::FbxError error;
    std::string file;  // the model's path, as the loader was given it
};
}  // namespace model_load_error

struct ModelLoadError
    : std::variant<model_load_error::Visit, model_load_error::NotSupported, model_load_error::Fbx> {
    using variant::variant;

    // "An error occurred while reading a data source: ...",
    // "Model format is not supported: ...", or the FBX error's own text
    // after the file it is about ("models/tree.fbx: FBX: ...").
    std::string display() const;
    // Visit(<visitor error debug>), NotSupported("..."), Fbx(<FBX error debug>).
    std::string debug() const;
};

// The error in the shared form a resource keeps.
kelvane_resource::LoadError into_load_error(ModelLoadError error);

}  // namespace kelvane_impl::resource::model
