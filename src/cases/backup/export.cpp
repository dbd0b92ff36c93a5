#include "cases/backup/export.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "cases/backup/id_set.hpp"
#include "cases/backup/upload_states.hpp"
#include "cases/cloud_env.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/mirror/edited_case.hpp"
#include "platform/pending_file.hpp"
#include "util/app_version.hpp"
#include "util/logging.hpp"

namespace cases::backup {

namespace {

namespace fs = std::filesystem;

// Cache records rewritten with one sync.
constexpr size_t kMetaBatch = 4096;

std::optional<crypto::SecretKey> media_key() {
    auto env = cloud_env();
    return env->media_key ? env->media_key() : std::nullopt;
}

// The cache as the export reads it: each item looked up under the lock as it is opened, and the
// ids of those whose record is not stamped today kept (as digests): their records get today as
// their day of use after the report, a batch at a time with one sync each.
struct CacheReads {
    IdSet used;

    std::optional<StoredMedia> open(const MediaMeta& item) {
        const std::string& id = item.media_client_uuid;
        fs::path path;
        std::string content_type;
        bool stale_day = false;
        {
            auto index = media_cache::lock_index();
            if (!index) return std::nullopt;
            auto it = (*index)->entries.find(id);
            if (it == (*index)->entries.end() ||
                !it->second.belongs_to(item.case_client_uuid, item.capture_client_uuid)) {
                return std::nullopt;
            }
            path = (*index)->data_path(it->second);
            content_type = std::string(it->second.content_type());
            stale_day = it->second.last_access_epoch_day != media_cache::today_epoch_day();
        }
        auto key = media_key();
        if (!key) return std::nullopt;
        auto reader = crypto::SealedFileReader::open(*key, path);
        if (!reader) return std::nullopt;
        if (stale_day) used.insert(id);
        return StoredMedia{std::move(*reader), std::move(content_type)};
    }

    void stamp_days() {
        if (used.empty()) return;
        auto index = media_cache::lock_index();
        if (!index) return;
        const uint32_t today = media_cache::today_epoch_day();
        std::vector<std::string> ids;
        auto write = [&] {
            media_cache::write_metas(**index, ids);
            ids.clear();
        };
        // Changing an entry in place leaves the walk over the entries valid.
        for (const auto& [id, e] : (*index)->entries) {
            if (e.last_access_epoch_day == today || !used.contains(id)) continue;
            (void)(*index)->update(id, [&](media_cache::CacheEntry& s) { s.last_access_epoch_day = today; });
            ids.push_back(id);
            if (ids.size() == kMetaBatch) write();
        }
        write();
        used = IdSet();
    }
};

// The media outbox as the export reads it: each item looked up by its id through one lookup for
// the whole export, which reads only that id's meta files, so the cost grows with the items
// exported and not with their square.
struct OutboxReads {
    std::optional<media_outbox::ItemLookup> items;

    std::optional<StoredMedia> open(const MediaMeta& item) {
        if (!items) {
            auto folder = media_outbox::dir();
            if (!folder) return std::nullopt;
            items.emplace(std::move(*folder));
        }
        auto found = items->find(item.media_client_uuid, item.case_client_uuid, item.capture_client_uuid);
        if (!found) return std::nullopt;
        auto key = media_key();
        if (!key) return std::nullopt;
        auto reader = crypto::SealedFileReader::open(*key, found->data_path);
        if (!reader) return std::nullopt;
        return StoredMedia{std::move(*reader), std::move(found->meta.content_type)};
    }
};

int64_t unix_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ExportSources system_export_sources() {
    ExportSources s;
    auto cache = std::make_shared<CacheReads>();
    auto outbox = std::make_shared<OutboxReads>();
    s.open_media = [cache, outbox](const MediaMeta& item) -> std::optional<StoredMedia> {
        if (auto m = cache->open(item)) return m;
        return outbox->open(item);
    };
    s.now_ns = unix_now_ns;
    s.done = [cache] { cache->stamp_days(); };
    return s;
}

BackupOutcome export_backup(ZipWriter& zip, ExportCases cases, const std::atomic<bool>& cancel, const BackupSender& tx,
                            const ExportSources& sources) {
    std::stable_sort(cases.keys.begin(), cases.keys.end(),
                     [](const ExportCases::Key& a, const ExportCases::Key& b) { return a.order < b.order; });
    const auto n = static_cast<uint32_t>(std::min<size_t>(cases.keys.size(), UINT32_MAX));
    uint64_t m = 0;
    for (const ExportCases::Key& k : cases.keys) m += k.media;
    const auto total = static_cast<uint32_t>(std::min<uint64_t>(n + m, UINT32_MAX));
    uint32_t done = n;
    (void)tx.send(BackupProgress{done, total});

    const int64_t start_seconds = sources.now_ns() / 1'000'000'000;
    // Per media item, in item order, whether it was written; per written item the content type it
    // was written under (an index into `types`), so the document's records need no second read
    // of the stores.
    std::vector<bool> written;
    std::vector<uint32_t> type_of;
    std::vector<std::string> types;
    written.reserve(m);
    uint32_t media_count = 0;
    uint32_t missing = 0;
    auto type_index = [&](const std::string& type) -> uint32_t {
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i] == type) return static_cast<uint32_t>(i);
        }
        types.push_back(type);
        return static_cast<uint32_t>(types.size() - 1);
    };
    // The path of the next written item of a folder; the folders come in order, so one counter.
    std::string folder;
    uint32_t sequence = 0;
    auto next_path = [&](const CaseDetail& owner, const CaseOrderKey& order, const std::string& type) {
        if (order.folder != folder) {
            folder = order.folder;
            sequence = 0;
        }
        return folder + "/" + media_file_name(++sequence, owner.created_at, type);
    };

    for (const ExportCases::Key& k : cases.keys) {
        if (k.media == 0) continue;
        std::optional<CaseDetail> owner = cases.load(k.row);
        std::vector<MediaMeta> items = owner ? owner->media_items() : std::vector<MediaMeta>();
        items.resize(k.media);  // as counted: a record that no longer reads has its items missing
        for (const MediaMeta& item : items) {
            if (cancel.load()) return std::unexpected(BackupError{BackupError::Kind::Canceled, {}});
            ++done;
            (void)tx.send(BackupProgress{done, total});
            auto stored = owner ? sources.open_media(item) : std::nullopt;
            if (!stored) {
                written.push_back(false);
                ++missing;
                continue;
            }
            // The type its store recorded (a JPEG background stays a JPEG), else the listed one.
            const std::string type = stored->content_type.empty() ? item.content_type : stored->content_type;
            const std::string path = next_path(*owner, k.order, type);
            auto added = zip.add_stored_stream(path, stored->reader.plain_size(),
                                               zip_entry_time(owner->created_at, start_seconds),
                                               [&](std::span<uint8_t> room) { return stored->reader.read_into(room); });
            if (!added && added.error().source) {
                // Its bytes do not open to their end: left out like an item found nowhere.
                util::logger("cases::backup").warn("export media {}: {}", item.media_client_uuid, added.error().text);
                --sequence;
                written.push_back(false);
                ++missing;
                continue;
            }
            if (!added) return std::unexpected(failed(fmt::format("write {}: {}", path, added.error().text)));
            written.push_back(true);
            type_of.push_back(type_index(type));
            ++media_count;
        }
    }

    const int64_t doc_ns = sources.now_ns();
    Package header;
    header.exported_at = exported_at_text(doc_ns);
    header.app_version = std::string(util::kAppVersion);
    // The document, deflated as it is written: the cases, then the records of the written items,
    // each case read again (its record is the same within the export's read snapshot).
    auto produce = [&](const ZipWriter::TextSink& sink) -> util::Status {
        DocumentWriter doc;
        std::string text;
        auto drain = [&](bool all) -> util::Status {
            if (text.size() < (size_t{1} << 16) && !all) return {};
            QRV_TRY(sink(text));
            text.clear();
            return {};
        };
        doc.head(text, header);
        for (const ExportCases::Key& k : cases.keys) {
            if (auto c = cases.load(k.row)) {
                const auto upload = cases.upload ? cases.upload(*c) : std::nullopt;
                doc.add_case(text, *c, upload);
            }
            QRV_TRY(drain(false));
        }
        doc.start_media(text);
        size_t at = 0;
        size_t written_at = 0;
        folder.clear();
        for (const ExportCases::Key& k : cases.keys) {
            if (k.media == 0) continue;
            const size_t first = at;
            at += k.media;
            if (std::none_of(written.begin() + static_cast<ptrdiff_t>(first), written.begin() + static_cast<ptrdiff_t>(at),
                             [](bool w) { return w; })) {
                continue;
            }
            std::optional<CaseDetail> owner = cases.load(k.row);
            if (!owner) return util::fail("case {} no longer reads", k.order.client_uuid);
            const std::vector<MediaMeta> items = owner->media_items();
            for (size_t i = 0; i < k.media && i < items.size(); ++i) {
                if (!written[first + i]) continue;
                const MediaMeta& item = items[i];
                const std::string& type = types[type_of[written_at++]];
                doc.add_media(text, PackagedMedia{item.media_client_uuid, item.case_client_uuid, item.capture_client_uuid,
                                                  item.kind, type, item.duration_ms, next_path(*owner, k.order, type)});
            }
            QRV_TRY(drain(false));
        }
        doc.tail(text, missing);
        return drain(true);
    };
    if (auto st = zip.add_deflated_stream(kDocumentName, zip_entry_time(header.exported_at, doc_ns / 1'000'000'000), 6,
                                          produce);
        !st) {
        return std::unexpected(failed(fmt::format("write {}: {}", kDocumentName, st.error())));
    }
    if (auto st = zip.finish(); !st) return std::unexpected(failed(fmt::format("finish: {}", st.error())));
    if (auto st = zip.flush(); !st) return std::unexpected(failed(fmt::format("flush: {}", st.error())));
    return BackupSummary{n, media_count, missing, 0, cases.unreadable, 0};
}

namespace {

// The mirror held in one read snapshot for the whole export, so a case read again is the case
// read first.
class MirrorSnapshot {
public:
    MirrorSnapshot() : db_(cloud_env()->open_mirror()) {
        if (db_ && !db_->exec("BEGIN")) db_.reset();
        if (db_) by_row_.emplace(*db_, mirror::EditedCaseLookup::Key::Row);
    }
    MirrorSnapshot(const MirrorSnapshot&) = delete;
    MirrorSnapshot& operator=(const MirrorSnapshot&) = delete;
    ~MirrorSnapshot() {
        if (db_) (void)db_->exec("COMMIT");
    }

    // Every case's key; a mirror that cannot be opened or read gives none. Each case as the user
    // last left it: a vehicle or problem edited after the case was saved changes only its row,
    // and the package carries the row's fields.
    ExportCases cases() {
        ExportCases out;
        out.load = [this](int64_t row) { return load(row); };
        if (!db_) return out;
        std::unordered_set<std::string> without_server_id;
        out.unreadable = mirror::visit_edited_cases_on(*db_, mirror::CaseDetailFilter::All, [&](mirror::EditedCase&& c) {
            const auto media = static_cast<uint32_t>(c.detail.media_items().size());
            out.keys.push_back({CaseOrderKey::of(c.detail), c.row, media});
            if (c.detail.external_id.empty()) without_server_id.insert(c.detail.client_uuid);
        });
        uploads_.emplace(*db_, without_server_id);
        out.upload = [this](CaseDetail& c) { return uploads_->of(c); };
        return out;
    }

private:
    std::optional<CaseDetail> load(int64_t row) {
        if (!by_row_) return std::nullopt;
        auto found = by_row_->by_row(row);
        if (!found) return std::nullopt;
        return std::move(found->detail);
    }

    std::optional<mirror::MirrorConnection> db_;
    std::optional<mirror::EditedCaseLookup> by_row_;
    std::optional<ExportUploads> uploads_;
};

// Whether the open package is ours and readable by its owner only.
bool owner_only(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

BackupOutcome export_to_file(const fs::path& target, const std::atomic<bool>& cancel, const BackupSender& tx,
                             const ExportSources& sources) {
    // The package holds plates and pictures in the clear: readable by its owner only, and
    // without a name in the folder until it is complete.
    auto created = platform::PendingFile::create(target);
    if (!created) return std::unexpected(failed(fmt::format("create: {}", created.error())));
    platform::PendingFile file = std::move(*created);
    BackupOutcome r = [&]() -> BackupOutcome {
        ZipWriter zip(file.fd());
        // A mirror that cannot be opened or read gives a package without cases.
        MirrorSnapshot mirror;
        BackupOutcome out = export_backup(zip, mirror.cases(), cancel, tx, sources);
        if (!out) return out;
        if (::fsync(file.fd()) != 0) return std::unexpected(failed(fmt::format("flush: {}", std::strerror(errno))));
        if (!owner_only(file.fd())) return std::unexpected(failed("the package is readable by others"));
        return out;
    }();
    if (!r) return r;
    if (auto named = file.publish(sources.staged); !named) {
        return std::unexpected(failed(fmt::format("rename: {}", named.error())));
    }
    return r;
}

}  // namespace cases::backup
