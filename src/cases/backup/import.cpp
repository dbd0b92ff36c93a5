#include "cases/backup/import.hpp"

#include <zip.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "cases/backup/package.hpp"
#include "cases/backup/staged_media.hpp"
#include "cases/cloud_env.hpp"
#include "cases/media/cache.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/push_local.hpp"
#include "settings/store.hpp"
#include "util/logging.hpp"

namespace cases::backup {

namespace {

namespace fs = std::filesystem;
namespace mc = media_cache;

constexpr size_t kReadChunk = 1u << 20;

BackupError error_of(BackupError::Kind k) { return BackupError{k, {}}; }

struct Archive {
    zip_t* za = nullptr;
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive() {
        if (za != nullptr) zip_discard(za);
    }
};

enum class ReadFault : uint8_t { Missing, TooLarge, Unreadable, OverBudget, Unwritable };

struct OpenEntry {
    zip_file_t* file = nullptr;
    zip_stat_t st{};
};

// Opens the entry named exactly `name` for reading after checking the size it declares.
std::expected<OpenEntry, ReadFault> open_entry(zip_t* za, const std::string& name, uint64_t cap, uint64_t budget) {
    const zip_int64_t idx = zip_name_locate(za, name.c_str(), ZIP_FL_ENC_RAW);
    if (idx < 0) return std::unexpected(ReadFault::Missing);
    OpenEntry e;
    zip_stat_init(&e.st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(idx), 0, &e.st) != 0 || (e.st.valid & ZIP_STAT_SIZE) == 0) {
        return std::unexpected(ReadFault::Unreadable);
    }
    // A size the archive cannot hold is a bomb; a size above the cap is only too large.
    if (e.st.size > budget) return std::unexpected(ReadFault::OverBudget);
    if (e.st.size > cap) return std::unexpected(ReadFault::TooLarge);
    e.file = zip_fopen_index(za, static_cast<zip_uint64_t>(idx), 0);
    if (e.file == nullptr) return std::unexpected(ReadFault::Unreadable);
    return e;
}

// Reads the entry named exactly `name` whole. The bytes that come out are counted as they come:
// more than the entry declares, or more than the budget left, stop the read.
std::expected<std::vector<uint8_t>, ReadFault> read_entry(zip_t* za, const std::string& name, uint64_t cap,
                                                          uint64_t& budget) {
    const auto opened = open_entry(za, name, cap, budget);
    if (!opened) return std::unexpected(opened.error());
    zip_file_t* const f = opened->file;
    const zip_stat_t& st = opened->st;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(st.size, kMediaReserveCap)));
    std::optional<ReadFault> fault;
    while (true) {
        const size_t old = out.size();
        out.resize(old + kReadChunk);
        const zip_int64_t n = zip_fread(f, out.data() + old, kReadChunk);
        if (n < 0) {
            fault = ReadFault::Unreadable;  // a CRC mismatch or a damaged stream
            break;
        }
        out.resize(old + static_cast<size_t>(n));
        if (n == 0) break;
        if (out.size() > st.size || out.size() > budget) {
            fault = ReadFault::OverBudget;  // more than it declares: the archive lies
            break;
        }
    }
    zip_fclose(f);
    if (!fault && out.size() != st.size) fault = ReadFault::Unreadable;
    if (fault) return std::unexpected(*fault);
    budget -= out.size();
    return out;
}

// Streams the entry named exactly `name` through the staging area's one buffer into a sealed file of
// the staging folder; the file's name. The bytes are counted as they come out of the archive, as
// read_entry does; a file left by a fault is deleted.
std::expected<std::string, ReadFault> stage_entry(zip_t* za, const std::string& name, uint64_t cap, uint64_t& budget,
                                                  StagingArea& area, const crypto::SecretKey& key) {
    const auto opened = open_entry(za, name, cap, budget);
    if (!opened) return std::unexpected(opened.error());
    zip_file_t* const f = opened->file;
    const zip_stat_t& st = opened->st;
    uint64_t total = 0;
    std::optional<ReadFault> fault;
    auto staged = area.stage(key, [&](std::span<uint8_t> buf) -> util::Result<size_t> {
        const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) {
            fault = ReadFault::Unreadable;  // a CRC mismatch or a damaged stream
            return util::fail("read {}", name);
        }
        total += static_cast<uint64_t>(n);
        if (total > st.size || total > budget) {
            fault = ReadFault::OverBudget;  // more than it declares: the archive lies
            return util::fail("read {}", name);
        }
        if (n == 0 && total != st.size) {
            fault = ReadFault::Unreadable;
            return util::fail("read {}", name);
        }
        return static_cast<size_t>(n);
    });
    zip_fclose(f);
    if (!staged && !fault) util::logger("cases::backup").warn("stage {}: {}", name, staged.error());
    if (!staged) return std::unexpected(fault.value_or(ReadFault::Unwritable));
    budget -= total;
    return std::move(*staged);
}

// What the cache holds for a media id now.
struct CachedState {
    bool local_only = false;
    std::optional<std::string> case_client_uuid;
};

std::unordered_map<std::string, CachedState> cache_snapshot() {
    std::unordered_map<std::string, CachedState> out;
    auto index = mc::lock_index();
    if (!index) return out;
    for (const auto& [id, e] : (*index)->entries) out.emplace(id, CachedState{e.meta.local_only, e.meta.case_client_uuid});
    return out;
}

util::Status wipe_local_cases_on(mirror::MirrorConnection& c) {
    for (const char* sql : {"DELETE FROM diagnostics", "DELETE FROM problems", "DELETE FROM vehicles",
                            "DELETE FROM case_details"}) {
        QRV_TRY(c.exec(sql));
    }
    return {};
}

// One case under a savepoint of its own: its detail row and its vehicle, problem and
// diagnostic rows all land, or none of them.
bool write_case(mirror::MirrorConnection& c, const CaseDetail& d) {
    if (!c.exec("SAVEPOINT qrv_import_case")) return false;
    util::Status st = mirror::upsert_case_detail(c, d);
    if (st) st = mirror::upsert_case_rows(c, d);
    if (!st) {
        util::logger("cases::backup").warn("import case {}: {}", d.client_uuid, st.error());
        (void)c.exec("ROLLBACK TO qrv_import_case");
    }
    (void)c.exec("RELEASE qrv_import_case");
    return st.has_value();
}

}  // namespace

uint64_t inflate_budget(uint64_t archive_size, uint64_t extra) {
    const uint64_t twice = archive_size > UINT64_MAX / 2 ? UINT64_MAX : archive_size * 2;
    return twice > UINT64_MAX - extra ? UINT64_MAX : twice + extra;
}

bool local_case_exists(std::string_view id) {
    auto db = cloud_env()->open_mirror();
    if (!db) return false;
    auto st = mirror::Statement::prepare(*db, "SELECT EXISTS(SELECT 1 FROM case_details WHERE case_client_uuid = ?1)");
    if (!st) return false;
    st->bind(1, id);
    auto row = st->step();
    if (!row || !*row) return false;
    auto v = st->int64(0);
    return v && *v != 0;
}

std::vector<std::string> local_case_ids() {
    std::vector<std::string> out;
    auto db = cloud_env()->open_mirror();
    if (!db) return out;
    auto st = mirror::Statement::prepare(*db, "SELECT case_client_uuid FROM case_details");
    if (!st) return out;
    while (true) {
        auto row = st->step();
        if (!row) return {};
        if (!*row) break;
        auto id = st->text(0);
        if (!id) return {};
        out.push_back(std::move(*id));
    }
    return out;
}

bool any_local_case() {
    auto db = cloud_env()->open_mirror();
    if (!db) return false;
    auto st = mirror::Statement::prepare(*db, "SELECT EXISTS(SELECT 1 FROM case_details)");
    if (!st) return false;
    auto row = st->step();
    if (!row || !*row) return false;
    auto v = st->int64(0);
    return v && *v != 0;
}

void send_restored_cases() {
    const sync::PushReport report = sync::push_local_cases(false);
    if (const auto* pushed = std::get_if<sync::PushDone>(&report); pushed && pushed->cases_queued > 0) {
        sync::kick_all_drains();
    }
}

namespace {

bool usable_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxImportedIdBytes) return false;
    return std::ranges::none_of(id, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool usable_ids(const CaseDetail& c) {
    if (!usable_id(c.client_uuid)) return false;
    return std::ranges::all_of(c.captures, [](const CaseCaptureDetail& cap) {
        return usable_id(cap.client_uuid) &&
               std::ranges::all_of(cap.media, [](const MediaRef& m) { return usable_id(m.client_uuid); });
    });
}

}  // namespace

BackupOutcome import_backup(const fs::path& path, ImportMode mode, const std::atomic<bool>& cancel,
                            const BackupSender& tx, const ImportLimits& limits) {
    const auto not_a_package = std::unexpected(error_of(BackupError::Kind::NotAPackage));
    std::error_code ec;
    const uint64_t archive_size = fs::file_size(path, ec);
    if (ec) return not_a_package;

    // 1-4. The archive, its document and the package's own checks; nothing is written yet. Only
    // the entries the document names are ever read (and checked): others do not matter.
    Archive archive;
    int zerr = 0;
    archive.za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (archive.za == nullptr) return not_a_package;
    uint64_t budget = inflate_budget(archive_size, limits.inflate_extra);
    auto doc = read_entry(archive.za, std::string(kDocumentName), limits.document, budget);
    if (!doc) return not_a_package;
    auto parsed = read_package(std::string_view(reinterpret_cast<const char*>(doc->data()), doc->size()));
    doc->clear();
    doc->shrink_to_fit();
    if (!parsed) {
        return std::unexpected(error_of(parsed.error() == PackageRefusal::TooNew ? BackupError::Kind::TooNew
                                                                                  : BackupError::Kind::NotAPackage));
    }
    Package& package = *parsed;
    if (auto st = check_package_ids(package); !st) {
        util::logger("cases::backup").warn("backup import refused: {}", st.error());
        return not_a_package;
    }

    // 5. Progress over every case and media record.
    const size_t items = package.cases.size() + package.media.size();
    const auto total = static_cast<uint32_t>(std::min<size_t>(items, UINT32_MAX));
    uint32_t done = 0;
    (void)tx.send(BackupProgress{0, total});

    // 6, 7. Cases already here (merge), and a mirror to write into.
    std::unordered_set<std::string> existing;
    {
        auto db = cloud_env()->open_mirror();
        if (!db) return std::unexpected(failed("mirror unavailable"));
        if (mode == ImportMode::Merge) {
            auto st = mirror::Statement::prepare(
                *db, "SELECT EXISTS(SELECT 1 FROM case_details WHERE case_client_uuid = ?1)");
            for (const CaseDetail& c : package.cases) {
                if (!st) break;
                st->reset();
                st->bind(1, c.client_uuid);
                auto row = st->step();
                if (row && *row) {
                    if (auto v = st->int64(0); v && *v != 0) existing.insert(c.client_uuid);
                }
            }
        }
    }

    // 8. Replace: never while changes wait for the cloud (they would come back afterwards). Asked
    // here so a refused replace reads no media, and again right before the wipe.
    std::unordered_set<std::string> old_ids;
    if (mode == ImportMode::Replace) {
        if (sync::scan_outboxes() > 0) return std::unexpected(error_of(BackupError::Kind::ReplacePendingSync));
        for (std::string& id : local_case_ids()) old_ids.insert(std::move(id));
    }

    BackupSummary summary;
    const auto canceled = std::unexpected(error_of(BackupError::Kind::Canceled));

    // 9. Case pass: the copies to write, each without a server id and each id once. A case whose
    // own id, or a capture's or media's id, is empty, holds a control character or is too long
    // for a file name could be stored but never synced: it is left out and counted.
    std::vector<CaseDetail> to_write;
    std::unordered_set<std::string> listed;
    std::unordered_set<std::string> refused;
    for (CaseDetail& c : package.cases) {
        if (cancel.load()) return canceled;
        (void)tx.send(BackupProgress{++done, total});
        if (existing.contains(c.client_uuid) || !listed.insert(c.client_uuid).second) continue;
        if (!usable_ids(c)) {
            refused.insert(c.client_uuid);
            continue;
        }
        // Moved, not copied: the package's list is not read again.
        c.external_id.clear();
        to_write.push_back(std::move(c));
    }
    package.cases = {};
    summary.ids_refused = static_cast<uint32_t>(refused.size());

    // The staging folder, held until the last move; what an earlier import left is settled first.
    const auto key = cloud_env()->media_key ? cloud_env()->media_key() : std::nullopt;
    if (!key) return std::unexpected(failed("no data key to seal media"));
    auto area = StagingArea::acquire();
    if (!area) return std::unexpected(failed(fmt::format("staging: {}", area.error())));
    resume_staged_media(*area);

    // 10. Media pass: only the media of cases this import writes; each entry read, checked and
    // sealed into a staged file.
    std::unordered_set<std::string> writing;
    for (const CaseDetail& c : to_write) writing.insert(c.client_uuid);
    const auto cached = cache_snapshot();
    MovePlan plan;
    std::unordered_set<std::string> staged_ids;
    auto drop_staged = [&] {
        for (const StagedMove& m : plan.moves) area->discard(m.file);
    };
    for (const PackagedMedia& m : package.media) {
        if (cancel.load()) {
            drop_staged();
            return canceled;
        }
        (void)tx.send(BackupProgress{++done, total});
        if (!writing.contains(m.case_client_uuid)) continue;
        if (auto it = cached.find(m.client_uuid); it != cached.end()) {
            const CachedState& here = it->second;
            const bool replaced = mode == ImportMode::Replace && here.case_client_uuid &&
                                  old_ids.contains(*here.case_client_uuid);
            if (!replaced) {
                // Already here: a local-only item is kept as it is; an item with a cloud copy is
                // never overwritten, and counts as present only for its own case.
                if (here.local_only || here.case_client_uuid == m.case_client_uuid) ++summary.media;
                else ++summary.media_problems;
                continue;
            }
        }
        if (staged_ids.contains(m.client_uuid)) continue;  // listed twice: stored and counted once
        auto file = stage_entry(archive.za, m.file, limits.media_entry, budget, *area, *key);
        if (!file) {
            if (file.error() == ReadFault::OverBudget) {
                util::logger("cases::backup").warn("backup import refused: {} inflates beyond what the archive allows", m.file);
                drop_staged();
                return not_a_package;
            }
            ++summary.media_problems;
            continue;
        }
        const MediaMeta meta{m.client_uuid, m.case_client_uuid, m.capture_client_uuid, m.kind, m.content_type,
                             m.duration_ms};
        staged_ids.insert(m.client_uuid);
        plan.moves.push_back(StagedMove{std::move(*file), mc::meta_from_media(meta, std::nullopt, true)});
    }
    // Every staged file durable before the commit that names them.
    if (auto st = area->sync(); !st) {
        drop_staged();
        return std::unexpected(failed(fmt::format("staging: {}", st.error())));
    }

    // The cases in one transaction, with the list of media moves: in replace mode after the old
    // rows are cleared, and only while nothing waits for the cloud.
    int64_t plan_row = 0;
    {
        auto db = cloud_env()->open_mirror();
        if (!db) {
            drop_staged();
            return std::unexpected(failed("mirror unavailable"));
        }
        if (auto st = db->exec("BEGIN IMMEDIATE"); !st) {
            drop_staged();
            return std::unexpected(failed(fmt::format("begin: {}", st.error())));
        }
        auto abandon = [&] {
            (void)db->exec("ROLLBACK");
            drop_staged();
        };
        if (mode == ImportMode::Replace) {
            if (sync::scan_outboxes() > 0) {
                abandon();
                return std::unexpected(error_of(BackupError::Kind::ReplacePendingSync));
            }
            if (auto st = wipe_local_cases_on(*db); !st) {
                abandon();
                util::logger("cases::backup").warn("clear the local cases: {}", st.error());
                return std::unexpected(failed("could not clear the local base"));
            }
            plan.evict_cases.assign(old_ids.begin(), old_ids.end());
        }
        std::unordered_set<std::string> failed_cases;
        for (const CaseDetail& c : to_write) {
            if (write_case(*db, c)) {
                ++summary.cases;
            } else {
                ++summary.cases_failed;
                failed_cases.insert(c.client_uuid);
            }
        }
        // The media of a case that could not be written stay out of the cache.
        std::erase_if(plan.moves, [&](const StagedMove& m) {
            const bool orphan = m.meta.case_client_uuid && failed_cases.contains(*m.meta.case_client_uuid);
            if (orphan) area->discard(m.file);
            return orphan;
        });
        if (auto st = record_plan(*db, plan, plan_row); !st) {
            abandon();
            return std::unexpected(failed(fmt::format("record media moves: {}", st.error())));
        }
        if (auto st = db->exec("COMMIT"); !st) {
            abandon();
            return std::unexpected(failed(fmt::format("commit: {}", st.error())));
        }
    }

    // The staged media into the cache; in replace mode the old cases' other media leave it. A
    // process killed before this ends finishes it at its next start.
    summary.media += carry_out(*area, plan, summary.media_problems);
    if (auto db = cloud_env()->open_mirror()) forget_plan(*db, plan_row);

    // 11. The restored cases go to the cloud like saved ones, unless storage is local-only; the
    // job hands them over after it has reported (send_restored_cases).
    const auto storage = settings::read([](const settings::Settings& s) { return s.case_storage_mode; });
    if (storage != settings::CaseStorageMode::LocalOnly) summary.queued_upload = summary.cases;

    // 12.
    summary.skipped = static_cast<uint32_t>(existing.size());
    return summary;
}

}  // namespace cases::backup
