#include "cases/backup/import.hpp"

#include <zip.h>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <utility>

#include "cases/backup/id_set.hpp"
#include "cases/backup/package.hpp"
#include "cases/backup/staged_media.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/data_generation.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/restored_cases.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "settings/storage_mode.hpp"
#include "util/logging.hpp"

namespace cases::backup {

namespace {

namespace fs = std::filesystem;
namespace mc = media_cache;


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

// One reading of the document entry, a piece at a time: the bytes counted as they come out of
// the archive (more than the entry declares, than `cap` or than `budget` stop it), and their
// digest kept, so a later reading can tell it read the very bytes the first one checked.
struct DocumentReading {
    uint64_t bytes = 0;
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    std::optional<ReadFault> fault;
    std::expected<PackageHeader, PackageRefusal> header = std::unexpected(PackageRefusal::NotAPackage);

    [[nodiscard]] bool same_bytes(const DocumentReading& other) const {
        return !fault && !other.fault && bytes == other.bytes && digest == other.digest;
    }
};

// `stop` is asked before each piece: true ends the reading (as a failing source).
DocumentReading read_document(zip_t* za, uint64_t cap, uint64_t budget, const PackageVisitor& visit,
                              const std::function<bool()>& stop) {
    DocumentReading out;
    const auto opened = open_entry(za, std::string(kDocumentName), cap, budget);
    if (!opened) {
        out.fault = opened.error();
        return out;
    }
    zip_file_t* const f = opened->file;
    const uint64_t declared = opened->st.size;
    crypto::ensure_sodium();
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, out.digest.size());
    const DocumentSource source = [&](std::span<char> room) -> util::Result<size_t> {
        if (stop && stop()) return util::fail("stopped");
        const zip_int64_t n = zip_fread(f, room.data(), room.size());
        if (n < 0) {
            out.fault = ReadFault::Unreadable;  // a CRC mismatch or a damaged stream
            return util::fail("unreadable");
        }
        out.bytes += static_cast<uint64_t>(n);
        if (out.bytes > declared || out.bytes > budget || out.bytes > cap) {
            out.fault = ReadFault::OverBudget;  // more than it declares: the archive lies
            return util::fail("over budget");
        }
        if (n == 0 && out.bytes != declared) {
            out.fault = ReadFault::Unreadable;
            return util::fail("unreadable");
        }
        crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(room.data()), static_cast<size_t>(n));
        return static_cast<size_t>(n);
    };
    out.header = read_package_stream(source, visit);
    zip_fclose(f);
    crypto_generichash_final(&hash, out.digest.data(), out.digest.size());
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

// The items waiting in the media outbox, by media id and by (media id, case, capture).
struct OutboxHeld {
    IdSet ids;
    IdSet items;

    [[nodiscard]] bool holds(const PackagedMedia& m) const {
        return items.contains({m.client_uuid, m.case_client_uuid, m.capture_client_uuid});
    }
    [[nodiscard]] bool held_for_other(const PackagedMedia& m) const { return ids.contains(m.client_uuid) && !holds(m); }
};

OutboxHeld outbox_held() {
    OutboxHeld out;
    auto folder = media_outbox::dir();
    if (!folder) return out;
    auto items = media_outbox::read_all(*folder);
    if (!items) return out;
    for (const media_outbox::MediaOutboxItem& item : *items) {
        out.ids.insert(item.meta.media_client_uuid);
        out.items.insert({item.meta.media_client_uuid, item.meta.case_client_uuid, item.meta.capture_client_uuid});
    }
    return out;
}

// What the cache holds for a media id now: an entry whose data file has gone holds nothing, and
// the package's copy is stored in its place.
std::optional<mc::CacheEntry> cached_entry(std::string_view media_id) {
    auto index = mc::lock_index();
    if (!index) return std::nullopt;
    const mc::CacheEntry* e = (*index)->present(media_id);
    if (e == nullptr) return std::nullopt;
    return *e;
}

util::Status wipe_local_cases_on(mirror::MirrorConnection& c) {
    for (const char* sql : {"DELETE FROM diagnostics", "DELETE FROM problems", "DELETE FROM vehicles",
                            "DELETE FROM case_details", "DELETE FROM restored_cases"}) {
        QRV_TRY(c.exec(sql));
    }
    return mirror::forget_status_origins_on(c);
}

// The statements that file each case's problem, prepared on first use and kept for the import.
struct ProblemFiling {
    std::optional<mirror::Statement> known;
    std::optional<mirror::Statement> status;
};

// Whether the case names a problem that has no row here yet.
util::Result<bool> names_new_problem(mirror::MirrorConnection& c, ProblemFiling& f, const CaseDetail& d) {
    if (!d.problem_client_uuid || d.problem_client_uuid->empty()) return false;
    if (!f.known) {
        f.known.emplace(
            QRV_TRY(mirror::Statement::prepare(c, "SELECT 1 FROM problems WHERE client_uuid = ?1 LIMIT 1")));
    }
    f.known->reset();
    f.known->bind(1, *d.problem_client_uuid);
    const bool found = QRV_TRY(f.known->step());
    f.known->reset();  // no read left open under the case's savepoint
    return !found;
}

// A problem the import files anew takes the status its case carries, which is the status the
// problem had when the package was made (a resolved problem stays resolved), recorded as one a
// backup brought: the cloud may hold the problem with a later status, which the push of the
// restored cases leaves standing. A problem already here keeps its own, as it keeps it when a
// case is saved into it. The origin to record for the problem, none for one already here.
util::Result<std::optional<mirror::ProblemStatusOrigin>> file_problem(mirror::MirrorConnection& c, ProblemFiling& f,
                                                                      const CaseDetail& d) {
    const bool fresh = QRV_TRY(names_new_problem(c, f, d));
    QRV_TRY(mirror::upsert_case_rows(c, d));
    if (!fresh) return std::nullopt;
    const std::string& problem = *d.problem_client_uuid;
    if (!d.problem_status || d.problem_status->empty()) {
        return mirror::ProblemStatusOrigin{problem, mirror::StatusOrigin::User};
    }
    if (!f.status) {
        f.status.emplace(
            QRV_TRY(mirror::Statement::prepare(c, "UPDATE problems SET status = ?1 WHERE client_uuid = ?2")));
    }
    f.status->reset();
    f.status->bind(1, *d.problem_status).bind(2, problem);
    QRV_TRY(f.status->run());
    return mirror::ProblemStatusOrigin{problem, mirror::StatusOrigin::Backup};
}

// One case under a savepoint of its own: its detail row, its vehicle, problem and diagnostic
// rows and, when it goes to the cloud, its mark to queue all land, or none of them. The origin of
// the status of a problem it filed anew is added to `origins` once the case has landed; the
// import records them all after its last case (record_status_origins_on), outside the cases'
// savepoints: under a savepoint each page a statement changes is first copied, encrypted, into
// the savepoint's journal, so a record written with its case would cost a few page encryptions
// for every case. What its backup said of it (sync/restored_cases.hpp) is written for the same
// reason once the case has landed, in the import's transaction: a case whose row could not be
// written is asked about as a case an earlier release restored.
bool write_case(mirror::MirrorConnection& c, ProblemFiling& f, sync::RestoredCases& rows, const CaseDetail& d,
                const sync::RestoredCase& restored, bool to_cloud, std::vector<mirror::ProblemStatusOrigin>& origins) {
    if (!c.exec("SAVEPOINT qrv_import_case")) return false;
    std::optional<mirror::ProblemStatusOrigin> origin;
    util::Status st = mirror::upsert_case_detail(c, d);
    if (st) {
        auto filed = file_problem(c, f, d);
        if (filed) origin = std::move(*filed);
        else st = std::unexpected(filed.error());
    }
    if (st && to_cloud) st = sync::mark_restored_case(c, d.client_uuid);
    if (!st) {
        util::logger("cases::backup").warn("import case {}: {}", d.client_uuid, st.error());
        (void)c.exec("ROLLBACK TO qrv_import_case");
    }
    (void)c.exec("RELEASE qrv_import_case");
    if (!st) return false;
    if (origin) origins.push_back(std::move(*origin));
    if (auto kept = rows.keep(d.client_uuid, restored); !kept) {
        util::logger("cases::backup").warn("import case {}: what its backup said: {}", d.client_uuid, kept.error());
    }
    return true;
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
    if (sync::restore_flag_raised() && sync::queue_marked_cases() > 0) sync::kick_all_drains();
}

uint32_t finish_restored_cases() {
    if (!sync::restore_flag_raised()) return 0;
    // Their media go to the cache first, or they would go out without them.
    if (moves_pending()) resume_staged_media(AreaWait::Yes);
    if (moves_pending()) return 0;
    return sync::queue_marked_cases();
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

namespace {

// Moves, and old cases' ids, recorded per row of an import's plan.
constexpr size_t kMovesPerRow = 2048;
constexpr size_t kEvictionsPerRow = 4096;
// In place of a staged file's number: a record of the same item as an earlier one, which is
// stored once, with that one.
constexpr uint32_t kSameItem = UINT32_MAX;

bool case_exists(mirror::Statement& st, std::string_view id) {
    st.reset();
    st.bind(1, id);
    auto row = st.step();
    if (!row || !*row) return false;
    auto v = st.int64(0);
    return v && *v != 0;
}

// What the first reading of the document settles.
struct Survey {
    DocumentReading reading;
    IdSet writing;            // the cases this import writes
    std::vector<bool> write;  // per case record, whether it is written
    uint32_t refused = 0;     // distinct cases left out for an id that could never sync
    IdSet existing;           // the cases left alone because they are here (merge)
    IdSet owned;              // (media, case, capture) as the package's cases list them
};

// 1-4, 6, 9. The document read whole once, a record at a time (none of them kept), for the
// package's own checks (every case and media record decoded, so one that breaks the reader's
// rules refuses the package before anything is staged), the media each case lists, and what
// becomes of each case: a case already in `merge_into` is left alone; a case listed twice is
// written once; a case whose own id, or a capture's or media's id, is empty, holds a control
// character or is too long for a file name could be stored but never synced, so it is left out
// and counted. Nothing is written; the later readings of the document must find the very bytes
// this one checked.
Survey survey_document(zip_t* za, uint64_t cap, uint64_t budget, mirror::MirrorConnection* merge_into,
                       const std::atomic<bool>& cancel) {
    Survey out;
    std::optional<mirror::Statement> exists;
    if (merge_into != nullptr) {
        if (auto st = mirror::Statement::prepare(
                *merge_into, "SELECT EXISTS(SELECT 1 FROM case_details WHERE case_client_uuid = ?1)")) {
            exists.emplace(std::move(*st));
        }
    }
    IdSet listed;
    PackageVisitor check;
    check.on_case = [&](CaseDetail&& c, std::optional<sync::UploadState>&&) {
        for (const CaseCaptureDetail& cap : c.captures) {
            for (const MediaRef& m : cap.media) out.owned.insert({m.client_uuid, c.client_uuid, cap.client_uuid});
        }
        bool written = false;
        if (exists && case_exists(*exists, c.client_uuid)) {
            out.existing.insert(c.client_uuid);
        } else if (listed.insert(c.client_uuid)) {
            if (usable_ids(c)) written = out.writing.insert(c.client_uuid);
            else ++out.refused;
        }
        out.write.push_back(written);
    };
    check.on_media = [](PackagedMedia&&) {};
    out.reading = read_document(za, cap, budget, check, [&] { return cancel.load(); });
    return out;
}

}  // namespace

BackupOutcome import_backup(const fs::path& path, ImportMode mode, const std::atomic<bool>& cancel,
                            const BackupSender& tx, const ImportLimits& limits) {
    const auto not_a_package = std::unexpected(error_of(BackupError::Kind::NotAPackage));
    const auto canceled = std::unexpected(error_of(BackupError::Kind::Canceled));
    const auto changed = std::unexpected(failed("the package changed while it was read"));
    std::error_code ec;
    const uint64_t archive_size = fs::file_size(path, ec);
    if (ec) return not_a_package;

    Archive archive;
    int zerr = 0;
    archive.za = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (archive.za == nullptr) return not_a_package;
    uint64_t budget = inflate_budget(archive_size, limits.inflate_extra);

    // 1-4, 6, 9. The document checked and every case settled; only the entries the document
    // names are ever read.
    auto db = cloud_env()->open_mirror();
    mirror::MirrorConnection* merge_into = mode == ImportMode::Merge && db ? &*db : nullptr;
    Survey survey = survey_document(archive.za, limits.document, budget, merge_into, cancel);
    const DocumentReading& first = survey.reading;
    if (cancel.load()) return canceled;
    if (!first.header || first.fault) {
        if (!first.header && first.header.error() == PackageRefusal::TooNew) {
            return std::unexpected(error_of(BackupError::Kind::TooNew));
        }
        return not_a_package;
    }
    IdSet& writing = survey.writing;
    const std::vector<bool>& write = survey.write;
    budget -= first.bytes;
    if (!db) return std::unexpected(failed("mirror unavailable"));

    // 5. Progress: one message now, then one per case and per media record, each before the
    // item is handled (the media are read before the cases are written).
    const uint64_t items = first.header->cases + first.header->media;
    const auto total = static_cast<uint32_t>(std::min<uint64_t>(items, UINT32_MAX));
    uint32_t done = 0;
    (void)tx.send(BackupProgress{done, total});
    auto next_item = [&] {
        if (done < total) ++done;
        (void)tx.send(BackupProgress{done, total});
    };

    // 8. Replace: never while changes wait for the cloud (they would come back afterwards). Asked
    // here so a refused replace reads no media, and again right before the wipe.
    IdSet old_ids;
    if (mode == ImportMode::Replace) {
        if (sync::scan_outboxes() > 0) return std::unexpected(error_of(BackupError::Kind::ReplacePendingSync));
        for (std::string& id : local_case_ids()) old_ids.insert(id);
    }

    BackupSummary summary;
    summary.ids_refused = survey.refused;
    const bool to_cloud = !settings::local_only_storage_now();

    // The staging folder, held until the last move; what an earlier import left is settled first.
    const auto key = cloud_env()->media_key ? cloud_env()->media_key() : std::nullopt;
    if (!key) return std::unexpected(failed("no data key to seal media"));
    auto area = StagingArea::acquire();
    if (!area) return std::unexpected(failed(fmt::format("staging: {}", area.error())));
    resume_staged_media(*area);

    // 10. Media pass: the media of the cases this import writes and (merge) of the cases already
    // here; each entry read, checked and sealed into a staged file, whose number is kept per media
    // record. A media id belongs to one case: one that the cache or the media outbox holds, or
    // this import stores, for another case or capture is not written over and fails alone. Every
    // record ends counted once, as stored or present, or as a failure, but for the cloud's copies
    // already cached, which are neither.
    std::vector<uint32_t> staged(first.header->media, 0);
    IdSet staged_ids;
    IdSet staged_items;  // (media, case, capture)
    const OutboxHeld outbox = outbox_held();
    size_t media_at = 0;
    std::optional<BackupError> stopped;
    auto drop_staged = [&] {
        for (uint32_t& n : staged) {
            if (n != 0 && n != kSameItem) area->discard(std::to_string(n));
            n = 0;
        }
    };
    PackageVisitor stage;
    stage.on_media = [&](PackagedMedia&& m) {
        const size_t i = media_at++;
        if (stopped || i >= staged.size()) return;
        if (cancel.load()) {
            stopped = error_of(BackupError::Kind::Canceled);
            return;
        }
        next_item();
        // A record that no capture of the package lists under its case and capture, or whose
        // entry name could escape a folder, fails alone; its entry is never read. So do the
        // media of a case left out for its ids.
        const bool odd = !survey.owned.contains({m.client_uuid, m.case_client_uuid, m.capture_client_uuid}) ||
                         unsafe_entry_name(m.file);
        const bool kept_case = survey.existing.contains(m.case_client_uuid) && usable_id(m.client_uuid) &&
                               usable_id(m.capture_client_uuid);
        if (odd || !(writing.contains(m.case_client_uuid) || kept_case)) {
            ++summary.media_problems;
            return;
        }
        if (const auto here = cached_entry(m.client_uuid)) {
            const auto owner = here->case_client_uuid();
            const bool replaced = mode == ImportMode::Replace && owner && old_ids.contains(*owner);
            if (!replaced) {
                // Already here: kept as it is. It counts as present only as a local-only item that
                // is the item the record names, as a look-up on behalf of its capture would take
                // it (an entry that records no case, or no capture, is there for any); a copy of
                // the cloud's, which this import neither wrote nor restores, is not counted.
                if (!here->belongs_to(m.case_client_uuid, m.capture_client_uuid)) ++summary.media_problems;
                else if (here->local_only) ++summary.media;
                return;
            }
        }
        if (outbox.holds(m)) {
            ++summary.media;  // already waiting to go to the cloud
            return;
        }
        if (outbox.held_for_other(m)) {
            ++summary.media_problems;
            return;
        }
        if (staged_ids.contains(m.client_uuid)) {
            // Listed again: the same item goes with the first record, any other fails.
            if (staged_items.contains({m.client_uuid, m.case_client_uuid, m.capture_client_uuid})) staged[i] = kSameItem;
            else ++summary.media_problems;
            return;
        }
        auto file = stage_entry(archive.za, m.file, limits.media_entry, budget, *area, *key);
        if (!file) {
            if (file.error() == ReadFault::OverBudget) {
                util::logger("cases::backup").warn("backup import refused: {} inflates beyond what the archive allows", m.file);
                stopped = error_of(BackupError::Kind::NotAPackage);
                return;
            }
            ++summary.media_problems;
            return;
        }
        uint32_t number = 0;
        std::from_chars(file->data(), file->data() + file->size(), number);
        staged[i] = number;
        staged_ids.insert(m.client_uuid);
        staged_items.insert({m.client_uuid, m.case_client_uuid, m.capture_client_uuid});
    };
    const DocumentReading second = read_document(archive.za, first.bytes, first.bytes, stage, [&] { return stopped.has_value(); });
    if (stopped) {
        drop_staged();
        return std::unexpected(*stopped);
    }
    if (!second.header || !second.same_bytes(first) || media_at != staged.size()) {
        drop_staged();
        return changed;
    }
    // Done with: freed before the cache grows by the moves.
    writing = IdSet();
    staged_ids = IdSet();
    staged_items = IdSet();
    survey.owned = IdSet();
    old_ids = IdSet();
    // Every staged file durable before the commit that names them.
    if (auto st = area->sync(); !st) {
        drop_staged();
        return std::unexpected(failed(fmt::format("staging: {}", st.error())));
    }

    // A cloud wipe left unfinished began on the cases a replace takes away: run again over the
    // new ones it would delete the old cases' cloud copies, by then the only ones. Its mark names
    // the generation of the case data it began on, and the replace's transaction makes a new
    // one: the mark stands until the new cases are there, and no longer.
    if (mode == ImportMode::Replace) {
        if (auto st = sync::tie_wipe_mark_to_case_data(*db); !st) {
            drop_staged();
            return std::unexpected(failed(st.error()));
        }
    }

    // The cases in one transaction, with the list of media moves: in replace mode after the old
    // rows are cleared, and only while nothing waits for the cloud. Unless storage is
    // local-only, each case is marked there to be queued for the cloud.
    if (auto st = db->exec("BEGIN IMMEDIATE"); !st) {
        drop_staged();
        return std::unexpected(failed(fmt::format("begin: {}", st.error())));
    }
    util::Status prepared = prepare_plan_table(*db);
    if (prepared && to_cloud) prepared = sync::prepare_restore_queue(*db);
    if (!prepared) {
        (void)db->exec("ROLLBACK");
        drop_staged();
        return std::unexpected(failed(fmt::format("record media moves: {}", prepared.error())));
    }
    auto abandon = [&] {
        (void)db->exec("ROLLBACK");
        drop_staged();
    };
    std::vector<int64_t> rows;
    auto record = [&](MovePlan& part) -> util::Status {
        part.continues = !rows.empty();
        int64_t row = 0;
        QRV_TRY(record_plan(*db, part, row));
        rows.push_back(row);
        part = MovePlan{};
        return {};
    };
    if (mode == ImportMode::Replace) {
        if (sync::scan_outboxes() > 0) {
            abandon();
            return std::unexpected(error_of(BackupError::Kind::ReplacePendingSync));
        }
        // The old cases whose media leave the cache, a row at a time, before they are cleared.
        util::Status recorded;
        {
            MovePlan part;
            auto st = mirror::Statement::prepare(*db, "SELECT case_client_uuid FROM case_details");
            if (!st) recorded = util::fail("{}", st.error());
            while (st && recorded) {
                auto row = st->step();
                if (!row) recorded = util::fail("{}", row.error());
                if (!row || !*row) break;
                auto id = st->text(0);
                if (!id) {
                    recorded = util::fail("{}", id.error());
                    break;
                }
                part.evict_cases.push_back(std::move(*id));
                if (part.evict_cases.size() == kEvictionsPerRow) recorded = record(part);
            }
            if (recorded && !part.evict_cases.empty()) recorded = record(part);
        }
        if (!recorded) {
            abandon();
            return std::unexpected(failed(fmt::format("record the old cases: {}", recorded.error())));
        }
        if (auto st = wipe_local_cases_on(*db); !st) {
            abandon();
            util::logger("cases::backup").warn("clear the local cases: {}", st.error());
            return std::unexpected(failed("could not clear the local base"));
        }
        if (auto st = mirror::renew_case_data_generation_on(*db); !st) {
            abandon();
            return std::unexpected(failed(st.error()));
        }
    }
    // Each case under a savepoint of its own. A cancel rolls them all back, the wipe with them.
    IdSet failed_cases;
    ProblemFiling filing;
    sync::RestoredCases restored_rows(*db);
    std::vector<mirror::ProblemStatusOrigin> origins;
    size_t case_at = 0;
    PackageVisitor write_cases;
    write_cases.on_case = [&](CaseDetail&& c, std::optional<sync::UploadState>&& upload) {
        const size_t i = case_at++;
        if (stopped || i >= write.size()) return;
        if (cancel.load()) {
            stopped = error_of(BackupError::Kind::Canceled);
            return;
        }
        next_item();
        if (!write[i]) return;
        // The case is not known to the cloud from here until the push of restored cases has asked
        // about it; the id its backup named is kept for that question.
        const sync::RestoredCase restored{std::exchange(c.external_id, {}), std::move(upload)};
        if (write_case(*db, filing, restored_rows, c, restored, to_cloud, origins)) {
            ++summary.cases;
        } else {
            ++summary.cases_failed;
            failed_cases.insert(c.client_uuid);
        }
    };
    const DocumentReading third = read_document(archive.za, first.bytes, first.bytes, write_cases, [&] { return stopped.has_value(); });
    if (stopped) {
        abandon();
        return std::unexpected(*stopped);
    }
    if (!third.header || !third.same_bytes(first) || case_at != write.size()) {
        abandon();
        return changed;
    }
    if (auto st = mirror::record_status_origins_on(*db, origins); !st) {
        abandon();
        return std::unexpected(failed(fmt::format("record where the problems' statuses came from: {}", st.error())));
    }
    // The moves of the staged media into the cache as local-only items, a row at a time; the
    // media of a case that could not be written stay out of the cache and fail. Those of a case
    // already here stay local too, in either storage mode: only the cases the import writes go to
    // the cloud (the push of a restored case sends its media from the cache), and a case already
    // here is not sent again, nor are media the cloud may hold already, or of a capture deleted
    // here since the backup.
    util::Status recorded;
    MovePlan part;
    media_at = 0;
    PackageVisitor plan;
    plan.on_media = [&](PackagedMedia&& m) {
        const size_t i = media_at++;
        if (!recorded || i >= staged.size() || staged[i] == 0) return;
        const bool case_failed = failed_cases.contains(m.case_client_uuid);
        if (case_failed) ++summary.media_problems;
        if (staged[i] == kSameItem) {
            if (!case_failed) ++summary.media;
        } else if (case_failed) {
            area->discard(std::to_string(staged[i]));
            staged[i] = 0;
        } else {
            const MediaMeta meta{m.client_uuid, m.case_client_uuid, m.capture_client_uuid, m.kind, m.content_type,
                                 m.duration_ms};
            part.moves.push_back(StagedMove{std::to_string(staged[i]), mc::meta_from_media(meta, std::nullopt, true)});
            if (part.moves.size() == kMovesPerRow) recorded = record(part);
        }
    };
    const DocumentReading fourth = read_document(archive.za, first.bytes, first.bytes, plan, nullptr);
    if (recorded && !part.moves.empty()) recorded = record(part);
    if (!fourth.header || !fourth.same_bytes(first) || media_at != staged.size()) {
        abandon();
        return changed;
    }
    if (!recorded) {
        abandon();
        return std::unexpected(failed(fmt::format("record media moves: {}", recorded.error())));
    }
    // On disk before the marks commit: a start after a kill looks for them only then.
    if (auto st = to_cloud && summary.cases > 0 ? sync::raise_restore_flag() : util::Status{}; !st) {
        abandon();
        return std::unexpected(failed(fmt::format("record the cases to queue: {}", st.error())));
    }
    if (auto st = db->exec("COMMIT"); !st) {
        abandon();
        return std::unexpected(failed(fmt::format("commit: {}", st.error())));
    }
    // The mark of a wipe begun on the old cases no longer stands.
    if (mode == ImportMode::Replace) sync::drop_wipe_mark_of_other_data(*db);

    // The staged media into the cache; in replace mode the old cases' other media leave the
    // cache. A process killed before this ends finishes it at its next start.
    summary.media += carry_out(*area, *db, rows, summary.media_problems);
    for (const int64_t row : rows) forget_plan(*db, row);

    // 11. The restored cases go to the cloud like saved ones, unless storage is local-only; the
    // job queues them after it has reported (send_restored_cases), or the next start does.
    if (to_cloud) summary.queued_upload = summary.cases;

    // 12.
    summary.skipped = static_cast<uint32_t>(survey.existing.size());
    return summary;
}

}  // namespace cases::backup
