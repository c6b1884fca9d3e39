#pragma once
// The head-related impulse-response sphere as a resource: "hrir" files load
// through the resource manager into `HrirSphereResourceData`, which a sound
// context's spatial renderer refers to. The sphere always comes from its
// file: it is never saved, and the saved form is an empty region.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hrtf/byte_reader.hpp"
#include "hrtf/sphere.hpp"
#include "kelvane-core/reflect/declare.hpp"
#include "kelvane-resource/loader.hpp"

namespace kelvane_sound::renderer {

using kelvane_resource::Uuid;

struct HrirSphereResourceData final : kelvane_resource::ResourceData {
    static constexpr std::string_view type_path = "kelvane_sound::renderer::hrtf::HrirSphereResourceData";
    static Uuid data_type_uuid();

    // Absent in the default value (an embedded resource about to be read),
    // present after a load.
    std::optional<::hrtf::HrirSphere> sphere;

    HrirSphereResourceData() = default;
    explicit HrirSphereResourceData(::hrtf::HrirSphere s) : sphere(std::move(s)) {}
    HrirSphereResourceData(const HrirSphereResourceData&) = default;
    HrirSphereResourceData(HrirSphereResourceData&&) = default;
    HrirSphereResourceData& operator=(const HrirSphereResourceData&) = default;
    HrirSphereResourceData& operator=(HrirSphereResourceData&&) = default;

    std::string debug() const override { return "HrirSphereResourceData"; }
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return false; }
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;
};

inline std::string debug_text(const HrirSphereResourceData& data) {
    return data.debug();
}

KELVANE_REFLECT(
    HrirSphereResourceData, "kelvane_sound::renderer::hrtf::HrirSphereResourceData", "kelvane-sound",
    type_doc(" Wrapper for [`HrirSphere`] to be able to use it in the resource manager, that will "
             "handle async resource loading automatically."))

// The bytes of an open resource file as the sphere reader takes them. A
// short read is the end-of-file error, whatever words the file access uses.
class FileByteReader final : public ::hrtf::ByteReader {
public:
    explicit FileByteReader(kelvane_resource::FileReader& file) : file_(file) {}

    std::expected<void, ::hrtf::IoError> read_exact(std::span<std::uint8_t> out) override;
    std::expected<std::uint64_t, ::hrtf::IoError> byte_len() override;

private:
    kelvane_resource::FileReader& file_;
};

// Loads "hrir" files (any letter case). There are no import options.
class HrirSphereLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"hrir"}; }
    bool is_native_extension(std::string_view) const override { return false; }
    Uuid data_type_uuid() const override { return HrirSphereResourceData::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

}  // namespace kelvane_sound::renderer
