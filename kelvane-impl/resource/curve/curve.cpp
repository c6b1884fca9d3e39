#include "kelvane-impl/resource/curve/curve.hpp"

#include "kelvane-core/io/bounded_file.hpp"
#include "kelvane-core/io/path.hpp"

namespace kelvane_impl::resource::curve {

namespace kv = kelvane_core::visitor;

std::string CurveResourceState::debug() const {
    return "CurveResourceState { curve: " + kelvane_math::curve::debug_text(curve) + " }";
}

kv::VisitResult CurveResourceState::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return curve.visit("Curve", visitor);
}

std::expected<void, std::string> CurveResourceState::save(const std::filesystem::path&) {
    return std::unexpected(std::string("Saving is not supported!"));
}

std::unique_ptr<kelvane_resource::ResourceData> CurveResourceState::try_clone_box() const {
    return std::make_unique<CurveResourceState>(curve);
}

std::string CurveResourceError::display() const {
    if (const auto* file = std::get_if<kelvane_core::io::FileError>(&error))
        return "A file load error has occurred: " + kelvane_core::io::failure_words(*file);
    return "An error that may occur due to version incompatibilities. " +
           std::get<kv::VisitError>(error).debug();
}

std::string CurveResourceError::debug() const {
    if (const auto* file = std::get_if<kelvane_core::io::FileError>(&error))
        return "Io(" + file->debug() + ")";
    return "Visit(" + std::get<kv::VisitError>(error).debug() + ")";
}

namespace {

struct CurveErrorObject final : kelvane_resource::ErrorObject {
    CurveResourceError error;
    explicit CurveErrorObject(CurveResourceError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

template <class E>
kelvane_resource::LoadError curve_load_failed(E error) {
    return kelvane_resource::LoadError(
        std::make_shared<CurveErrorObject>(CurveResourceError{std::move(error)}));
}

}  // namespace

bool CurveLoader::is_native_extension(std::string_view extension) const {
    return kelvane_core::io::cmp_strings_case_insensitive(extension, "curve") ||
           kelvane_core::io::cmp_strings_case_insensitive(extension, "crv");
}

bool CurveLoader::supports_extension(std::string_view extension) const {
    return is_native_extension(extension);
}

kelvane_resource::Task<kelvane_resource::LoadResult> CurveLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(curve_load_failed(std::move(bytes.error())));
    auto visitor = kv::Visitor::load_from_memory(*bytes);
    if (!visitor) co_return std::unexpected(curve_load_failed(std::move(visitor.error())));
    kelvane_math::curve::Curve curve;
    if (auto r = curve.visit("Curve", *visitor); !r)
        co_return std::unexpected(curve_load_failed(std::move(r.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(
        std::make_unique<CurveResourceState>(std::move(curve)));
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> CurveLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto converted = co_await kelvane_resource::convert_ascii_to_binary(
        std::move(source), std::move(destination), std::move(io),
        [this](std::string_view extension) { return is_native_extension(extension); });
    if (!converted)
        co_return std::unexpected(kelvane_resource::LoadError::text(converted.error().to_string()));
    co_return std::expected<void, kelvane_resource::LoadError>{};
}

void register_curve_resource_constructor(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<CurveResourceState>();
}

}  // namespace kelvane_impl::resource::curve
