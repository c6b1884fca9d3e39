#pragma once
// A curve resource: one keyframed scalar curve loaded from its own file
// ("ramp.curve" or "ramp.crv", any letter case), for game code that wants a
// tunable shape (a throttle response, a fade) edited apart from the code.
//
// A curve file is a visitor file in either form whose root holds the curve
// under "Curve". Curves are read-only resources: saving is refused, and
// `convert` rewrites a text-form file in the binary form (a binary one is
// copied).

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-core/io/file.hpp"
#include "kelvane-core/reflect/declare.hpp"
#include "kelvane-core/visitor/error.hpp"
#include "kelvane-math/curve/curve.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::resource::curve {

class CurveResourceState final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::resource::curve::CurveResourceState";
    // f28b949f-28a2-4b68-9089-59c234f58b6b
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xf2, 0x8b, 0x94, 0x9f, 0x28, 0xa2, 0x4b, 0x68, 0x90, 0x89, 0x59, 0xc2, 0x34, 0xf5, 0x8b, 0x6b}};
    static kelvane_core::uuid::Uuid data_type_uuid() { return uuid; }

    CurveResourceState() = default;
    explicit CurveResourceState(kelvane_math::curve::Curve curve_) : curve(std::move(curve_)) {}

    kelvane_math::curve::Curve curve;

    // "CurveResourceState { curve: Curve { ... } }"
    std::string debug() const override;
    kelvane_core::uuid::Uuid type_uuid() const override { return uuid; }
    std::string_view type_name() const override { return type_path; }
    // A region `name` holding the curve under "Curve".
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return false; }
    // Always "Saving is not supported!"; nothing is written.
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    friend KELVANE_REFLECT(CurveResourceState, "kelvane_impl::resource::curve::CurveResourceState",
                           "kelvane-impl", type_doc(" State of the [`CurveResource`]"),
                           KELVANE_FIELD(curve, display("Curve"), doc(" Actual curve.")))
};

using CurveResource = kelvane_resource::Resource<CurveResourceState>;

// Why a curve did not load: the file could not be read, or it is no curve
// file (a broken visitor file, or one without "Curve").
struct CurveResourceError {
    std::variant<kelvane_core::io::FileError, kelvane_core::visitor::VisitError> error;

    // "A file load error has occurred <debug>", "An error that may occur due
    // to version incompatibilities. <debug>".
    std::string display() const;
    // "Io(<debug>)", "Visit(<debug>)".
    std::string debug() const;
};

class CurveLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"curve", "crv"}; }
    bool is_native_extension(std::string_view extension) const override;
    bool supports_extension(std::string_view extension) const override;
    kelvane_resource::Uuid data_type_uuid() const override { return CurveResourceState::uuid; }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert(
        std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

// The curve's data constructor, under its type UUID.
void register_curve_resource_constructor(kelvane_resource::ResourceConstructorContainer& constructors);

}  // namespace kelvane_impl::resource::curve
