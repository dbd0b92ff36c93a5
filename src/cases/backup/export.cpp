#include "cases/backup/export.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "cases/cloud_env.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/connection.hpp"
#include "util/app_version.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"
#include "util/unique_fd.hpp"

namespace cases::backup {

namespace {

namespace fs = std::filesystem;

std::optional<crypto::SecretKey> media_key() {
    auto env = cloud_env();
    return env->media_key ? env->media_key() : std::nullopt;
}

// The cache as the export found it, taken under one lock, and the ids read from it: their
// records get today as their day of use at the end, with one sync for all.
struct CacheReads {
    struct Item {
        fs::path data;
        std::string content_type;
        bool stale_day = false;
    };
    std::once_flag loaded;
    std::unordered_map<std::string, Item> items;
    std::vector<std::string> used;

    std::optional<StoredMedia> open(std::string_view id) {
        std::call_once(loaded, [this] {
            auto index = media_cache::lock_index();
            if (!index) return;
            const uint32_t today = media_cache::today_epoch_day();
            for (const auto& [mid, e] : (*index)->entries) {
                items.emplace(mid, Item{e.data_path, e.meta.content_type, e.meta.last_access_epoch_day != today});
            }
        });
        auto it = items.find(std::string(id));
        if (it == items.end()) return std::nullopt;
        auto key = media_key();
        if (!key) return std::nullopt;
        auto reader = crypto::SealedFileReader::open(*key, it->second.data);
        if (!reader) return std::nullopt;
        if (it->second.stale_day) used.push_back(it->first);
        return StoredMedia{std::move(*reader), it->second.content_type};
    }

    void stamp_days() {
        if (used.empty()) return;
        auto index = media_cache::lock_index();
        if (!index) return;
        const uint32_t today = media_cache::today_epoch_day();
        std::vector<std::string> ids;
        for (const std::string& id : used) {
            auto it = (*index)->entries.find(id);
            if (it == (*index)->entries.end() || it->second.meta.last_access_epoch_day == today) continue;
            it->second.meta.last_access_epoch_day = today;
            ids.push_back(id);
        }
        media_cache::write_metas(**index, ids);
        used.clear();
    }
};

std::optional<StoredMedia> from_outbox(std::string_view id) {
    auto data = media_outbox::find_pending_media(id);
    if (!data) return std::nullopt;
    auto meta_text = util::read_file(media_outbox::sibling(*data, "json"), 1u << 20);
    if (!meta_text) return std::nullopt;
    auto meta = MediaMeta::from_json(*meta_text);
    if (!meta) return std::nullopt;
    auto key = media_key();
    if (!key) return std::nullopt;
    auto reader = crypto::SealedFileReader::open(*key, *data);
    if (!reader) return std::nullopt;
    return StoredMedia{std::move(*reader), std::move(meta->content_type)};
}

int64_t unix_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Item {
    MediaMeta meta;
    size_t case_index;
};

}  // namespace

ExportSources system_export_sources() {
    ExportSources s;
    auto cache = std::make_shared<CacheReads>();
    s.open_media = [cache](std::string_view id) -> std::optional<StoredMedia> {
        if (auto m = cache->open(id)) return m;
        return from_outbox(id);
    };
    s.now_ns = unix_now_ns;
    s.done = [cache] { cache->stamp_days(); };
    return s;
}

BackupOutcome export_backup(ZipWriter& zip, std::vector<CaseDetail> cases, const std::atomic<bool>& cancel,
                            const BackupSender& tx, const ExportSources& sources) {
    std::stable_sort(cases.begin(), cases.end(), package_case_order);
    std::vector<Item> items;
    for (size_t i = 0; i < cases.size(); ++i) {
        for (MediaMeta& m : cases[i].media_items()) items.push_back({std::move(m), i});
    }
    const auto n = static_cast<uint32_t>(cases.size());
    const auto total = static_cast<uint32_t>(std::min<size_t>(cases.size() + items.size(), UINT32_MAX));
    uint32_t done = n;
    (void)tx.send(BackupProgress{done, total});

    const int64_t start_seconds = sources.now_ns() / 1'000'000'000;
    Package package;
    std::map<std::string, uint32_t> sequences;
    std::vector<std::string> folders;
    folders.reserve(cases.size());
    for (const CaseDetail& c : cases) folders.push_back(package_folder_name(c.plate));

    for (const Item& item : items) {
        if (cancel.load()) return std::unexpected(BackupError{BackupError::Kind::Canceled, {}});
        ++done;
        (void)tx.send(BackupProgress{done, total});
        auto stored = sources.open_media(item.meta.media_client_uuid);
        if (!stored) {
            ++package.media_missing;
            continue;
        }
        const CaseDetail& owner = cases[item.case_index];
        const std::string& folder = folders[item.case_index];
        const uint32_t seq = ++sequences[folder];
        // The type its store recorded (a JPEG background stays a JPEG), else the listed one.
        const std::string type = stored->content_type.empty() ? item.meta.content_type : stored->content_type;
        const std::string path = folder + "/" + media_file_name(seq, owner.created_at, type);
        auto added = zip.add_stored_stream(path, stored->reader.plain_size(), zip_entry_time(owner.created_at, start_seconds),
                                           [&](std::span<uint8_t> room) { return stored->reader.read_into(room); });
        if (!added && added.error().source) {
            // Its bytes do not open to their end: left out like an item found nowhere.
            util::logger("cases::backup").warn("export media {}: {}", item.meta.media_client_uuid, added.error().text);
            --sequences[folder];
            ++package.media_missing;
            continue;
        }
        if (!added) return std::unexpected(failed(fmt::format("write {}: {}", path, added.error().text)));
        package.media.push_back(PackagedMedia{item.meta.media_client_uuid, item.meta.case_client_uuid,
                                              item.meta.capture_client_uuid, item.meta.kind, type,
                                              item.meta.duration_ms, path});
    }

    const int64_t doc_ns = sources.now_ns();
    package.exported_at = exported_at_text(doc_ns);
    package.app_version = std::string(util::kAppVersion);
    const uint32_t media_count = static_cast<uint32_t>(package.media.size());
    const uint32_t missing = package.media_missing;
    package.cases = std::move(cases);
    std::string document = write_package(package);
    package = Package{};
    const std::span bytes(reinterpret_cast<const uint8_t*>(document.data()), document.size());
    if (auto st = zip.add_deflated(kDocumentName, bytes, zip_entry_time(exported_at_text(doc_ns), doc_ns / 1'000'000'000), 6);
        !st) {
        return std::unexpected(failed(fmt::format("write {}: {}", kDocumentName, st.error())));
    }
    if (auto st = zip.finish(); !st) return std::unexpected(failed(fmt::format("finish: {}", st.error())));
    if (auto st = zip.flush(); !st) return std::unexpected(failed(fmt::format("flush: {}", st.error())));
    return BackupSummary{n, media_count, missing, 0, 0, 0};
}

namespace {

// Every case of the mirror as one read snapshot, and how many of its rows could not be read
// or decoded (they are left out of the package and the summary says so).
std::pair<std::vector<CaseDetail>, uint32_t> load_cases() {
    std::vector<CaseDetail> cases;
    auto db = cloud_env()->open_mirror();
    if (!db) return {std::move(cases), 0};
    const bool snapshot = db->exec("BEGIN").has_value();
    int64_t rows = 0;
    if (auto st = mirror::Statement::prepare(*db, "SELECT COUNT(*) FROM case_details")) {
        if (auto row = st->step(); row && *row) rows = st->int64(0).value_or(0);
    }
    cases = mirror::load_case_details_on(*db, mirror::CaseDetailFilter::All);
    if (snapshot) (void)db->exec("COMMIT");
    const auto left_out = rows > static_cast<int64_t>(cases.size()) ? rows - static_cast<int64_t>(cases.size()) : 0;
    return {std::move(cases), static_cast<uint32_t>(std::min<int64_t>(left_out, UINT32_MAX))};
}

// Creates the staging file afresh, owner-only. A file already at that name (a leftover, or one
// planted by someone else to read the package) is unlinked first and never written through; when
// it cannot be unlinked the exclusive create fails and so does the export.
util::Result<util::UniqueFd> create_staging(const fs::path& staging) {
    if (::unlink(staging.c_str()) != 0 && errno != ENOENT) return util::fail("{}", std::strerror(errno));
    util::UniqueFd fd(::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return util::fail("{}", std::strerror(errno));
    if (::fchmod(fd.get(), 0600) != 0) return util::fail("{}", std::strerror(errno));
    return fd;
}

// Whether the open package is ours and readable by its owner only.
bool owner_only(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

BackupOutcome export_to_file(const fs::path& target, const std::atomic<bool>& cancel, const BackupSender& tx,
                             const ExportSources& sources) {
    fs::path staging = target;
    staging += ".part";
    std::error_code ec;
    // The package holds plates and pictures in the clear: readable by its owner only.
    auto created = create_staging(staging);
    if (!created) return std::unexpected(failed(fmt::format("create: {}", created.error())));
    util::UniqueFd fd = std::move(*created);
    BackupOutcome r = [&]() -> BackupOutcome {
        ZipWriter zip(fd.get());
        // A mirror that cannot be opened or read gives a package without cases.
        auto [cases, unreadable] = load_cases();
        BackupOutcome out = export_backup(zip, std::move(cases), cancel, tx, sources);
        if (!out) return out;
        out->cases_failed = unreadable;
        if (::fsync(fd.get()) != 0) return std::unexpected(failed(fmt::format("flush: {}", std::strerror(errno))));
        if (!owner_only(fd.get())) return std::unexpected(failed("the package is readable by others"));
        return out;
    }();
    fd.reset();
    if (!r) {
        fs::remove(staging, ec);
        return r;
    }
    fs::rename(staging, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(staging, ignored);
        return std::unexpected(failed(fmt::format("rename: {}", ec.message())));
    }
    return r;
}

}  // namespace cases::backup
