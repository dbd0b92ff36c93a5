#include "cases/backup/staged_media.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "cases/backup/id_set.hpp"
#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/media/cache.hpp"
#include "cases/model/record_read.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/fd_write.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"

namespace cases::backup {

namespace {

namespace fs = std::filesystem;
namespace mc = media_cache;
using util::json::Kind;
using util::json::Value;

// The files of replaced and evicted cache entries wait in the staging folder under this prefix
// until the folder is next emptied, after the import has reported.
constexpr const char* kReplacedPrefix = "replaced-";
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS backup_import_moves (plan TEXT NOT NULL)";

util::Result<std::string> text_of(const Value* v, std::string_view key) {
    if (v == nullptr) return util::fail("missing field `{}`", key);
    return record::read_text(*v);
}

util::Result<StagedMove> read_move(const Value& v) {
    if (v.kind != Kind::Object) return record::invalid_type(v, "a staged move");
    StagedMove m;
    m.file = QRV_TRY(text_of(v.find("file"), "file"));
    m.meta = QRV_TRY(mc::CacheMeta::from_json(QRV_TRY(text_of(v.find("meta"), "meta"))));
    // A plan recorded by an earlier version may mark a move "outbox": that item goes into the
    // cache like every other.
    return m;
}

util::Result<std::string> read_id(const Value& v) { return record::read_text(v); }

// A staged name: digits only, so it never leaves the folder.
bool plain_name(std::string_view name) {
    return !name.empty() && name.size() <= 20 && name.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string MovePlan::to_json() const {
    std::string out = "{\"moves\":[";
    for (size_t i = 0; i < moves.size(); ++i) {
        if (i != 0) out.push_back(',');
        out += "{\"file\":";
        util::json::write_string(out, moves[i].file);
        out += ",\"meta\":";
        util::json::write_string(out, moves[i].meta.to_json());
        out.push_back('}');
    }
    out += "],\"evictCases\":[";
    for (size_t i = 0; i < evict_cases.size(); ++i) {
        if (i != 0) out.push_back(',');
        util::json::write_string(out, evict_cases[i]);
    }
    out += "]";
    if (continues) out += ",\"continues\":true";
    out += "}";
    return out;
}

util::Result<MovePlan> MovePlan::from_json(std::string_view text) {
    const Value root = QRV_TRY(util::json::parse_strict(text));
    if (root.kind != Kind::Object) return record::invalid_type(root, "a move plan");
    MovePlan p;
    p.moves = QRV_TRY(record::read_list<StagedMove>(root.find("moves"), read_move));
    p.evict_cases = QRV_TRY(record::read_list<std::string>(root.find("evictCases"), read_id));
    if (const Value* v = root.find("continues")) p.continues = QRV_TRY(util::json::as_bool(*v));
    return p;
}

util::Result<StagingArea> StagingArea::acquire(AreaWait wait) {
    auto config = config_folder();
    if (!config) return util::fail("no config dir");
    fs::path folder = *config / kStagingDirName;
    QRV_TRY(util::create_private_dir(folder));
    util::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return util::fail("open {}: {}", folder.string(), std::strerror(errno));
    const int how = wait == AreaWait::Yes ? LOCK_EX : LOCK_EX | LOCK_NB;
    int locked = 0;
    while ((locked = ::flock(fd.get(), how)) != 0 && errno == EINTR) {
    }
    if (locked != 0) return util::fail("another import is running");
    return StagingArea(std::move(folder), std::move(fd));
}

util::Result<std::string> StagingArea::stage(const crypto::SecretKey& key, const crypto::PlainSource& source) {
    const std::string name = std::to_string(++next_);
    const fs::path path = folder_ / name;
    util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return util::fail("create {}: {}", path.string(), std::strerror(errno));
    auto written = [&]() -> util::Status {
        QRV_TRY(crypto::write_sealed(key, fd.get(), source, scratch_));
        if (::close(fd.release()) != 0) return util::fail("close: {}", std::strerror(errno));
        return {};
    }();
    if (!written) {
        std::error_code ec;
        fs::remove(path, ec);
        return util::fail("{}", written.error());
    }
    return name;
}

util::Status StagingArea::sync() const {
    if (::syncfs(lock_.get()) != 0 || ::fsync(lock_.get()) != 0) return util::fail("sync {}: {}", folder_.string(), std::strerror(errno));
    return {};
}

void StagingArea::discard(const std::string& file) const {
    std::error_code ec;
    if (plain_name(file)) fs::remove(folder_ / file, ec);
}

void StagingArea::clear() const {
    // A batch of names at a time (a replace leaves two files per item it replaced), then the
    // folder read again, until a reading finds nothing it can delete. Each batch is deleted by
    // several threads at once: freeing a file's blocks waits on the file system and the disk, and
    // that wait, not the processor, is what many thousand deletes take.
    constexpr size_t kBatch = 4096;
    const int dir = lock_.get();
    while (true) {
        std::error_code ec;
        std::vector<std::string> names;
        for (fs::directory_iterator it(folder_, ec); !ec && it != fs::directory_iterator() && names.size() < kBatch;
             it.increment(ec)) {
            names.push_back(it->path().filename().native());
        }
        std::atomic<size_t> next{0};
        std::atomic<size_t> removed{0};
        // Every part takes the next name not yet taken.
        util::run_parts("backup-delete", util::parts_for(names.size(), 256, 4), [&](size_t) {
            for (size_t i = next.fetch_add(1); i < names.size(); i = next.fetch_add(1)) {
                // A folder someone put there goes with what it holds.
                std::error_code rm;
                if (::unlinkat(dir, names[i].c_str(), 0) == 0 || fs::remove_all(folder_ / names[i], rm) > 0) {
                    removed.fetch_add(1);
                }
            }
        });
        if (names.size() < kBatch || removed.load() == 0) return;
    }
}

util::Status prepare_plan_table(mirror::MirrorConnection& c) { return c.exec(kCreateTable); }

util::Status record_plan(mirror::MirrorConnection& c, const MovePlan& plan, int64_t& row) {
    QRV_TRY(c.exec(kCreateTable));
    QRV_TRY(mirror::run_statement(c, "INSERT INTO backup_import_moves (plan) VALUES (?1)", plan.to_json()));
    row = sqlite3_last_insert_rowid(c.handle());
    return {};
}

void forget_plan(mirror::MirrorConnection& c, int64_t row) {
    if (auto st = mirror::run_statement(c, "DELETE FROM backup_import_moves WHERE rowid = ?1", row); !st) {
        util::logger("cases::backup").warn("forget the media moves: {}", st.error());
    }
}

uint32_t carry_out(const StagingArea& area, mirror::MirrorConnection& c, std::span<const int64_t> rows, uint32_t& failed) {
    uint32_t moved = 0;
    auto index = mc::lock_index();
    auto st = mirror::Statement::prepare(c, "SELECT plan FROM backup_import_moves WHERE rowid = ?1");
    if (!st) {
        failed += static_cast<uint32_t>(rows.size());
        return 0;
    }
    // The plan under way: the ids it moved so far and the cases it evicts, as digests.
    IdSet kept;
    IdSet evict;
    auto finish_plan = [&] {
        if (index && !evict.empty()) {
            std::vector<std::string> gone;
            for (const auto& [id, e] : (*index)->entries) {
                const auto case_id = e.case_client_uuid();
                if (case_id && evict.contains(*case_id) && !kept.contains(id)) gone.push_back(id);
            }
            for (const std::string& id : gone) (void)mc::take_out(**index, id, area.folder(), kReplacedPrefix);
        }
        kept = IdSet();
        evict = IdSet();
    };
    std::vector<std::pair<mc::CacheMeta, fs::path>> batch;
    for (const int64_t row : rows) {
        st->reset();
        st->bind(1, row);
        auto found = st->step();
        auto text = found && *found ? st->text(0) : util::fail("no such row");
        auto plan = text ? MovePlan::from_json(*text) : util::Result<MovePlan>(util::fail("{}", text.error()));
        if (!plan) {
            util::logger("cases::backup").warn("an import's media list is unreadable: {}", plan.error());
            ++failed;
            continue;
        }
        if (!plan->continues) finish_plan();
        for (const std::string& id : plan->evict_cases) evict.insert(id);
        // A row's moves with one sync: the batch keeps their records and paths until stored.
        for (const StagedMove& m : plan->moves) {
            kept.insert(m.meta.media_client_uuid);
            std::error_code ec;
            const fs::path staged = area.folder() / m.file;
            if (!index) {
                ++failed;
                continue;
            }
            if (!plain_name(m.file) || !fs::is_regular_file(staged, ec)) {
                // Moved before an interruption, or never there. A process killed between moving
                // the file and writing its record left it under its data name without one: the
                // record is written now, or the sweep would take the file for a stray.
                if ((*index)->present(m.meta.media_client_uuid) != nullptr) {
                    ++moved;
                    continue;
                }
                const fs::path placed = (*index)->data_path(mc::CacheEntry(m.meta, 0));
                if (plain_name(m.file) && fs::is_regular_file(placed, ec) && mc::commit(**index, m.meta, placed)) ++moved;
                else ++failed;
                continue;
            }
            (void)mc::take_out(**index, m.meta.media_client_uuid, area.folder(), kReplacedPrefix);
            batch.emplace_back(m.meta, staged);
        }
        if (batch.empty()) continue;
        const auto results = mc::commit_many(**index, batch);
        for (size_t i = 0; i < batch.size(); ++i) {
            if (results[i]) {
                ++moved;
                continue;
            }
            util::logger("cases::backup").warn("store media {}: {}", batch[i].first.media_client_uuid, results[i].error());
            ++failed;
            std::error_code ec;
            fs::remove(batch[i].second, ec);
        }
        batch.clear();
    }
    finish_plan();
    return moved;
}

namespace {

// The rows of the committed plans, in order; nothing when they cannot be read.
std::optional<std::vector<int64_t>> plan_rows(mirror::MirrorConnection& c) {
    std::vector<int64_t> rows;
    bool table = false;
    if (auto st = mirror::Statement::prepare(
            c, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'backup_import_moves')")) {
        auto row = st->step();
        if (!row) return std::nullopt;
        table = *row && st->int64(0).value_or(0) != 0;
    } else {
        return std::nullopt;
    }
    if (table) {
        auto st = mirror::Statement::prepare(c, "SELECT rowid FROM backup_import_moves ORDER BY rowid");
        if (!st) return std::nullopt;
        while (true) {
            auto row = st->step();
            if (!row) return std::nullopt;
            if (!*row) break;
            auto id = st->int64(0);
            if (!id) return std::nullopt;
            rows.push_back(*id);
        }
    }
    return rows;
}

}  // namespace

bool moves_pending() {
    auto db = cloud_env()->open_mirror();
    if (!db) return false;
    const auto rows = plan_rows(*db);
    return rows && !rows->empty();
}

void resume_staged_media(const StagingArea& area) {
    auto db = cloud_env()->open_mirror();
    if (!db) return;  // the plans cannot be read: the staged files stay for a later start
    const auto found = plan_rows(*db);
    if (!found) return;
    const std::vector<int64_t>& rows = *found;
    if (!rows.empty()) {
        uint32_t failed = 0;
        const uint32_t moved = carry_out(area, *db, rows, failed);
        util::logger("cases::backup").info("an interrupted import's media moved: {} stored, {} failed", moved, failed);
        for (const int64_t row : rows) forget_plan(*db, row);
    }
    area.clear();
}

void resume_staged_media(AreaWait wait) {
    auto area = StagingArea::acquire(wait);
    if (!area) return;
    resume_staged_media(*area);
}

}  // namespace cases::backup
