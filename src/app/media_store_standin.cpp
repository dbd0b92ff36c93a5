// The media store's folders. The media drain and cloud downloads belong to the media transfer
// component; they plug in at start_drain and at the end of load_media_bytes.

#include <fstream>
#include <system_error>

#include "app/media_store.hpp"
#include "cases/config_folder.hpp"
#include "cases/cloud_env.hpp"
#include "cases/sync/outbox_files.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"

namespace app {

namespace fs = std::filesystem;

// Types not listed are still stored, as "bin". find_data tries the same four extensions, so one
// added here must be added there too, or its items are not found again.
const char* media_extension(const std::string& content_type) {
    if (content_type == "image/png") return "png";
    if (content_type == "image/jpeg") return "jpg";
    if (content_type == "video/mp4") return "mp4";
    return "bin";
}

std::string media_meta_json(const cases::MediaMeta& m) {
    std::string out = "{\"media_client_uuid\":";
    util::json::write_string(out, m.media_client_uuid);
    out += ",\"case_client_uuid\":";
    util::json::write_string(out, m.case_client_uuid);
    out += ",\"capture_client_uuid\":";
    util::json::write_string(out, m.capture_client_uuid);
    out += ",\"kind\":";
    util::json::write_string(out, m.kind);
    out += ",\"content_type\":";
    util::json::write_string(out, m.content_type);
    out += ",\"duration_ms\":";
    // The one value that is not a string: 1500 is written as bare digits, a missing duration as
    // null.
    out += m.duration_ms ? std::to_string(*m.duration_ms) : std::string("null");
    out += '}';
    return out;
}

namespace {

constexpr const char* kOutboxDir = "cases-media-outbox";
constexpr const char* kCacheDir = "cases-media-cache";
// 4 GiB, the limit given when a sealed file is read back. The "ull" matters: 4 << 30 does not fit
// a 32-bit int.
constexpr uint64_t kMaxMediaBytes = 4ull << 30;

// Seals in memory before touching the disk, so without a key no file is written. The meta file
// comes last and marks the item as complete: find_data ignores a data file that has none, which
// covers a run that stopped between the two writes.
util::Status write_item(const fs::path& folder, const cases::MediaMeta& meta, std::span<const uint8_t> bytes) {
    const std::string stem = cases::sanitize_id(meta.media_client_uuid);
    auto env = cases::cloud_env();
    std::optional<cases::crypto::Bytes> sealed;
    // An environment without a seal function and a seal that returns nothing end in the same
    // failure below.
    if (env->seal) sealed = env->seal(bytes);
    if (!sealed) return util::fail("no data key to seal media");
    const fs::path data = folder / (stem + "." + media_extension(meta.content_type));
    QRV_TRY(cases::write_atomic(data, {reinterpret_cast<const char*>(sealed->data()), sealed->size()}));
    QRV_TRY(cases::write_atomic(folder / (stem + ".json"), media_meta_json(meta)));
    return {};
}

// The data file of `media_id` in `folder` (any extension), or nothing.
std::optional<fs::path> find_data(const fs::path& folder, const std::string& media_id) {
    // The same cleaning as in write_item, so that the id leads to the name the item was stored
    // under.
    const std::string stem = cases::sanitize_id(media_id);
    if (stem.empty()) return std::nullopt;
    for (const char* ext : {"png", "jpg", "mp4", "bin"}) {
        fs::path p = folder / (stem + "." + ext);
        std::error_code ec;
        // The error_code overloads make a file that cannot be examined count as absent instead of
        // throwing.
        if (fs::is_regular_file(p, ec) && fs::is_regular_file(folder / (stem + ".json"), ec)) return p;
    }
    return std::nullopt;
}

// Gives nothing alike for an unreadable file, a missing unseal function and data that does not
// unseal; the caller just looks further.
std::optional<std::vector<uint8_t>> read_sealed(const fs::path& file) {
    auto text = util::read_file(file, kMaxMediaBytes);
    if (!text) return std::nullopt;
    auto env = cases::cloud_env();
    if (!env->unseal) return std::nullopt;
    return env->unseal(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
}

// With no root the configuration folder is looked up on each call, so its absence shows up as an
// error of that call and not at construction.
class FolderMediaStore final : public MediaStore {
public:
    explicit FolderMediaStore(std::optional<fs::path> root) : root_(std::move(root)) {}

    util::Result<fs::path> outbox_dir() override { return folder(kOutboxDir); }

    util::Status stage(const fs::path& folder, const cases::MediaMeta& meta, std::span<const uint8_t> bytes) override {
        return write_item(folder, meta, bytes);
    }

    bool cache_insert(const cases::MediaMeta& meta, std::span<const uint8_t> bytes) override {
        auto dir = folder(kCacheDir);
        return dir && write_item(*dir, meta, bytes).has_value();
    }

    // The media drain of the media transfer component starts here.
    void start_drain() override {}

    util::Result<std::vector<uint8_t>> load_media_bytes(const std::optional<std::string>& case_external_id,
                                                        const std::string&, const std::string& media_id,
                                                        const std::string&) override {
        // The first copy that can be read and unsealed wins. A folder that cannot be had is
        // skipped, so trouble with the cache does not hide an item in the outbox.
        for (const char* name : {kCacheDir, kOutboxDir}) {
            auto dir = folder(name);
            if (!dir) continue;
            std::vector<fs::path> folders{*dir};
            std::error_code ec;
            // Pair folders are searched one level down, after the folder itself. An error while
            // listing ends the loop quietly, and the folders gathered so far are still searched.
            for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
                if (it->is_directory(ec) && it->path().filename().string().starts_with("pair-")) {
                    folders.push_back(it->path());
                }
            }
            for (const fs::path& f : folders) {
                if (auto data = find_data(f, media_id)) {
                    // A copy that fails to unseal does not end the search; the next folder may
                    // hold a good one.
                    if (auto bytes = read_sealed(*data)) return std::move(*bytes);
                }
            }
        }
        // A download of a delivered case's media belongs to the media transfer component.
        if (!case_external_id) return util::fail("media not local and case not delivered yet");
        return util::fail("media not local");
    }

    util::Status store_and_drain(const cases::MediaMeta& meta, std::span<const uint8_t> bytes) override {
        const bool local_only = settings::read(
            [](const settings::Settings& s) { return s.case_storage_mode == settings::CaseStorageMode::LocalOnly; });
        if (local_only) {
            // Here the cache holds the only copy, so a failed insert is the caller's failure.
            if (!cache_insert(meta, bytes)) return util::fail("local-only media store failed");
            return {};
        }
        const fs::path dir = QRV_TRY(outbox_dir());
        // The outbox copy decides the result. The cache insert after it may fail without failing
        // the call, since the item is already staged.
        QRV_TRY(stage(dir, meta, bytes));
        (void)cache_insert(meta, bytes);
        // Comes after staging, so that the item is in the outbox before a pass is started.
        start_drain();
        return {};
    }

private:
    util::Result<fs::path> folder(const char* name) const {
        std::optional<fs::path> base = root_ ? root_ : cases::config_folder();
        if (!base) return util::fail("no config dir");
        const fs::path dir = *base / name;
        std::error_code ec;
        // Created on first use, so callers need no set-up step; even a lookup in load_media_bytes
        // can create the folder.
        if (!fs::is_directory(dir, ec)) QRV_TRY(util::create_private_dir(dir));
        return dir;
    }

    std::optional<fs::path> root_;
};

}  // namespace

std::shared_ptr<MediaStore> standin_media_store() { return std::make_shared<FolderMediaStore>(std::nullopt); }

std::shared_ptr<MediaStore> folder_media_store(fs::path root) {
    return std::make_shared<FolderMediaStore>(std::move(root));
}

}  // namespace app
