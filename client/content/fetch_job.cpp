// The worker's job for one track: the records service says which build of
// each file is current, the disk is brought to it from the website, and the
// track is read back as the game will find it.

#include <chrono>
#include <expected>
#include <span>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/content/campaign.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/files.hpp"
#include "client/content/track_files.hpp"
#include "client/content/track_store.hpp"
#include "client/https/https.hpp"
#include "common/log.hpp"
#include "game/json/quoted.hpp"
#include "game/pilot/line.hpp"
#include "game/race/replay/replay.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/track.hpp"

namespace client::content::track_store::backend {

namespace fetch_job_detail {

constexpr std::string_view JOB_LOG = "velarkin_client::track_store";
constexpr std::uint64_t DESCRIPTION_SECS = 30;
constexpr std::uint64_t DOWNLOAD_SECS = 600;

std::optional<game::track::Sha256Digest> digest_of_text(std::string_view text) {
    if (text.size() != 64) return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    game::track::Sha256Digest out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = nibble(text[2 * i]);
        const int lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

// A whole reply body, at most the layer's limit for a reply.
std::expected<std::string, std::string> read_body(https::BodyStream& stream) {
    std::string out;
    std::vector<std::uint8_t> piece(64 * 1024);
    while (true) {
        auto got = stream.read(piece);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return out;
        if (out.size() + *got > https::MAX_BODY_BYTES)
            return std::unexpected(std::string("it is larger than 32 MiB"));
        out.append(reinterpret_cast<const char*>(piece.data()), *got);
    }
}

// The track's six files as the records service describes them, or why not.
std::variant<std::vector<ServiceFile>, Failure> read_description(std::string_view track,
                                                                 std::string_view want_folder,
                                                                 const std::string& url,
                                                                 const nlohmann::json& doc) {
    const auto fail = [&](std::string detail) { return Failure::make(track, "", url, std::move(detail)); };
    const auto answered = doc.is_object() && doc.contains("track") && doc["track"].is_string()
                              ? doc["track"].get<std::string>()
                              : std::string();
    if (answered != track)
        return fail(fmt::format("the records service answered about track {}, not {}",
                                game::json::quoted(answered), track));
    if (!doc.contains("folder") || !doc["folder"].is_string())
        return fail(fmt::format("the records service named no folder for track {}", track));
    // The folder is joined into paths on this machine: only the campaign
    // entry's own is taken, so no answer can write outside the track's folder.
    const std::string folder = doc["folder"].get<std::string>();
    if (folder != want_folder)
        return fail(fmt::format("the records service named the folder {} for track {}, not {}",
                                game::json::quoted(folder), track, want_folder));
    if (!doc.contains("files") || !doc["files"].is_array())
        return fail(fmt::format("the records service listed no files for track {}", track));
    std::vector<ServiceFile> out;
    for (const std::string_view name : TRACK_FILES) {
        const nlohmann::json* entry = nullptr;
        for (const auto& e : doc["files"]) {
            if (e.is_object() && e.contains("name") && e["name"].is_string() &&
                e["name"].get<std::string>() == name) {
                entry = &e;
                break;
            }
        }
        if (!entry)
            return fail(fmt::format(
                "the records service does not hold {} of track {}, so nothing can play it", name, track));
        const std::string hash = entry->contains("sha256") && (*entry)["sha256"].is_string()
                                     ? (*entry)["sha256"].get<std::string>()
                                     : "";
        const auto digest = digest_of_text(hash);
        if (!digest)
            return fail(
                fmt::format("the records service gave {} of track {} the hash {}, which is not a sha256",
                            name, track, game::json::quoted(hash)));
        const bool sized =
            entry->contains("bytes") &&
            ((*entry)["bytes"].is_number_unsigned() ||
             ((*entry)["bytes"].is_number_integer() && (*entry)["bytes"].get<std::int64_t>() >= 0));
        if (!sized) return fail(fmt::format("the records service gave {} of track {} no size", name, track));
        out.push_back(ServiceFile{std::string(name), *digest, (*entry)["bytes"].get<std::uint64_t>()});
    }
    return out;
}

std::string display(const std::filesystem::path& path) {
    return content::display_path(path);
}

// The records service's description of the track's six files: asked for,
// read, parsed and checked.
std::variant<std::vector<ServiceFile>, Failure> ask_description(const std::string& t,
                                                                const std::string& want_folder,
                                                                const std::string& records) {
    const std::string url = fmt::format("{}/api/game/track?track={}", records, t);
    auto reply = https::BodyStream::open(url, DESCRIPTION_SECS);
    if (!reply)
        return Failure::make(t, "", url,
                             fmt::format("the records service could not be reached: {}", reply.error()));
    auto read = read_body(*reply);
    if (reply->status() >= 400)
        return Failure::make(t, "", url,
                             fmt::format("the records service answered {}: {}", reply->status(),
                                         first_line(read ? *read : std::string())));
    if (!read)
        return Failure::make(t, "", url,
                             fmt::format("the records service's answer was cut off: {}", read.error()));
    return description_of(t, want_folder, url, *read);
}

// One of the track's files where the game keeps it.
struct FileAt {
    std::string rel;  // "data/maps/{folder}/{name}"
    std::filesystem::path kept;
    std::string kept_text;
};

// What lies on the disk of a file: the digests of the kept copy and of the
// copy this game carries, where they could be read, and whether one of
// them is the build the records service holds.
struct OnDisk {
    std::optional<game::track::Sha256Digest> kept_sha;
    std::optional<game::track::Sha256Digest> shipped_sha;
    bool good = false;
};

std::variant<OnDisk, Failure> look_on_disk(const std::string& t, const FileAt& at, const ServiceFile& f) {
    OnDisk disk;
    disk.kept_sha = sha_of_file(at.kept);
    if (disk.kept_sha && *disk.kept_sha == f.sha256) {
        disk.good = true;
        return disk;
    }
    if (track_files::is_store_build()) {
        disk.shipped_sha = sha_of_file(std::filesystem::path("bundled") / at.rel);
        if (disk.shipped_sha && *disk.shipped_sha == f.sha256) {
            // A copy that will not go is this machine's trouble, not the
            // service's: the job ends and the game goes on.
            if (auto dropped = track_files::try_drop_stale_copy(at.kept); !dropped)
                return Failure::make(t, at.kept_text, "", dropped.error().message);
            disk.good = true;
        }
    }
    return disk;
}

// A download as it is saved: the reply's body, the map unpacked from zstd
// as it streams.
struct Download {
    std::unique_ptr<content::HttpStream> http;
    std::unique_ptr<content::ZstdStream> unpacked;
    ByteStream& stream() const {
        return unpacked ? static_cast<ByteStream&>(*unpacked) : static_cast<ByteStream&>(*http);
    }
};

using FailHere = std::function<Answer(std::string detail, bool fatal)>;

std::variant<Download, Answer> open_download(const std::string& file_url, bool packed,
                                             const FailHere& fail_here) {
    auto body = https::BodyStream::open(file_url, DOWNLOAD_SECS);
    if (!body) return fail_here(fmt::format("it could not be downloaded: {}", body.error()), false);
    if (body->status() >= 400)
        return fail_here(fmt::format("the website answered {} for {}", body->status(), file_url), false);
    Download download{std::make_unique<content::HttpStream>(std::move(*body)), nullptr};
    if (packed) {
        auto opened = content::ZstdStream::open(*download.http);
        if (!opened) {
            if (opened.error().not_zstd)
                return fail_here(
                    fmt::format("the packed map is not a zstd frame: {} ({})", opened.error().text, file_url),
                    true);
            return fail_here(fmt::format("it was cut off after 0 bytes: {}", opened.error().text), false);
        }
        download.unpacked = std::move(*opened);
    }
    return download;
}

// A file that is missing or of another build, fetched from the website and
// saved; the answer that ends the job instead, if any.
std::optional<Answer> fetch_file(Shared& shared, const Claim& claim, const ServiceFile& f, const FileAt& at,
                                 const OnDisk& disk, bool source_tree) {
    const std::string& t = claim.track;
    const std::string file_url = f.name == "map.glb" ? fmt::format("{}/game/{}.zst", claim.site, at.rel)
                                                     : fmt::format("{}/game/{}", claim.site, at.rel);
    if (disk.shipped_sha)
        common::log::info(JOB_LOG,
                          "track {} {} that this game carries is of another build, fetching the one "
                          "the records service holds",
                          t, at.rel);
    if (disk.kept_sha) {
        if (source_tree)
            return Answer{source_tree_refusal(t, at.kept_text, file_url, *disk.kept_sha, f.sha256)};
        common::log::info(JOB_LOG,
                          "track {} {} is of another build ({}), fetching the one the records service holds",
                          t, at.kept_text, sha_hex(*disk.kept_sha));
    }
    common::log::info(JOB_LOG, "fetching {} ({} MB) from {}", at.kept_text, f.bytes / 1'000'000, file_url);
    const auto started = std::chrono::steady_clock::now();
    const FailHere fail_here = [&](std::string detail, bool fatal) {
        Failure failure = Failure::make(t, at.kept_text, file_url, std::move(detail));
        failure.fatal = fatal;
        return Answer{std::move(failure)};
    };
    auto download = open_download(file_url, f.name == "map.glb", fail_here);
    if (auto* failed = std::get_if<Answer>(&download)) return std::move(*failed);
    const SaveOutcome saved = save_verified(std::get<Download>(download).stream(), file_url, at.kept, f,
                                            shared.number, [&] { return shared.still_wanted(claim); });
    switch (saved.kind) {
        case SaveOutcome::Kind::Saved: {
            const float secs =
                std::chrono::duration<float>(std::chrono::steady_clock::now() - started).count();
            common::log::info(JOB_LOG, "fetched {} ({} bytes) in {:.1f} s", at.kept_text, f.bytes, secs);
            return std::nullopt;
        }
        case SaveOutcome::Kind::Dropped:
            return Answer{Answer::Stopped{}};
        case SaveOutcome::Kind::LocalFailure:
            return fail_here(saved.text, false);
        case SaveOutcome::Kind::ServiceFailure:
            return fail_here(saved.text, true);
    }
    return std::nullopt;
}

}  // namespace fetch_job_detail

std::variant<std::vector<ServiceFile>, Failure> description_of(std::string_view track,
                                                               std::string_view want_folder,
                                                               const std::string& url,
                                                               std::string_view body) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return Failure::make(
            track, "", url,
            fmt::format("the records service's answer does not parse: {} ({})", e.what(), first_line(body)));
    }
    return fetch_job_detail::read_description(track, want_folder, url, doc);
}

Answer do_job(Shared& shared, const Claim& claim) {
    using namespace fetch_job_detail;
    const std::string& t = claim.track;
    const auto index = campaign::index_of_id(t);
    if (!index) return {Failure::make(t, "", "", fmt::format("there is no campaign track {}", t))};
    const std::string& want_folder = campaign::maps()[*index].folder;

    auto described = ask_description(t, want_folder, claim.records);
    if (auto* failed = std::get_if<Failure>(&described)) return {std::move(*failed)};
    const auto& files = std::get<std::vector<ServiceFile>>(described);

    const bool source_tree = in_source_tree();
    for (const ServiceFile& f : files) {
        if (!shared.still_wanted(claim)) return {Answer::Stopped{}};
        FileAt at;
        at.rel = fmt::format("data/maps/{}/{}", want_folder, f.name);
        at.kept = track_files::kept_path(at.rel);
        at.kept_text = display(at.kept);
        auto disk = look_on_disk(t, at, f);
        if (auto* failed = std::get_if<Failure>(&disk)) return {std::move(*failed)};
        if (std::get<OnDisk>(disk).good) continue;
        if (auto ended = fetch_file(shared, claim, f, at, std::get<OnDisk>(disk), source_tree))
            return std::move(*ended);
    }
    auto here = read_here(t, want_folder);
    if (auto* failed = std::get_if<Failure>(&here)) return {std::move(*failed)};
    return {std::make_shared<const TrackFiles>(std::move(std::get<TrackFiles>(here)))};
}

std::variant<TrackFiles, Failure> read_here(std::string_view track, std::string_view folder) {
    using namespace fetch_job_detail;
    struct Read {
        std::string path;
        common::Result<std::vector<std::uint8_t>> bytes;
    };
    const auto read = [&](std::string_view name, std::uint64_t max_bytes) {
        const std::filesystem::path at = track_files::on_disk(fmt::format("data/maps/{}/{}", folder, name));
        return Read{display(at), content::read_bytes(at, max_bytes)};
    };
    const auto fail = [&](const std::string& path, std::string detail) {
        return Failure::make(track, path, "", std::move(detail));
    };

    Read map = read("map.glb", game::track::max_map_file_size);
    if (!map.bytes) return fail(map.path, fmt::format("cannot read it: {}", map.bytes.error().message));
    auto gathered = game::track::Track::gather(*map.bytes, track, map.path);
    if (!gathered)
        return fail(map.path, fmt::format("the map does not read as a track: {}", gathered.error().message));
    const game::track::DriveHash drive = game::track::DriveHasher::of(*gathered);

    for (const std::string_view name : {"author.replay", "gold.replay", "silver.replay", "bronze.replay"}) {
        Read r = read(name, game::race::max_replay_file_size);
        if (!r.bytes) return fail(r.path, fmt::format("cannot read it: {}", r.bytes.error().message));
        auto replay = game::race::Replay::try_from_bytes(*r.bytes);
        if (!replay) return fail(r.path, fmt::format("the recording {}", replay.error().message));
        if (replay->track_hash != drive)
            return fail(r.path,
                        fmt::format("this recording was driven on a build of the track the car drives "
                                    "differently.\nrecording {}\nmap {}",
                                    sha_hex(replay->track_hash), sha_hex(drive)));
    }
    Read line = read("racing_line.json", game::pilot::max_line_file_size);
    if (!line.bytes) return fail(line.path, fmt::format("cannot read it: {}", line.bytes.error().message));
    return TrackFiles{std::string(track), std::move(*map.bytes)};
}

}  // namespace client::content::track_store::backend
