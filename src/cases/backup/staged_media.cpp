#include "cases/backup/staged_media.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/media/cache.hpp"
#include "cases/model/record_read.hpp"
#include "util/atomic_file.hpp"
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
// Staged files moved into the cache with one sync.
constexpr size_t kStoreBatch = 4096;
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
    out += "]}";
    return out;
}

util::Result<MovePlan> MovePlan::from_json(std::string_view text) {
    const Value root = QRV_TRY(util::json::parse_strict(text));
    if (root.kind != Kind::Object) return record::invalid_type(root, "a move plan");
    MovePlan p;
    p.moves = QRV_TRY(record::read_list<StagedMove>(root.find("moves"), read_move));
    p.evict_cases = QRV_TRY(record::read_list<std::string>(root.find("evictCases"), read_id));
    return p;
}

util::Result<StagingArea> StagingArea::acquire() {
    auto config = config_folder();
    if (!config) return util::fail("no config dir");
    fs::path folder = *config / kStagingDirName;
    QRV_TRY(util::create_private_dir(folder));
    util::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return util::fail("open {}: {}", folder.string(), std::strerror(errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return util::fail("another import is running");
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
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        files.push_back(it->path());
    }
    for (const fs::path& f : files) fs::remove_all(f, ec);
}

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

uint32_t carry_out(const StagingArea& area, const MovePlan& plan, uint32_t& failed) {
    uint32_t moved = 0;
    auto index = mc::lock_index();
    if (!index) {
        failed += static_cast<uint32_t>(plan.moves.size());
        return 0;
    }
    std::unordered_set<std::string> kept;
    std::vector<std::pair<mc::CacheMeta, fs::path>> batch;
    // In batches, each with one sync: a batch keeps its items' records and paths until it is stored.
    auto store = [&] {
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
    };
    for (const StagedMove& m : plan.moves) {
        kept.insert(m.meta.media_client_uuid);
        std::error_code ec;
        const fs::path staged = area.folder() / m.file;
        if (!plain_name(m.file) || !fs::is_regular_file(staged, ec)) {
            // Moved before an interruption, or never there.
            if ((*index)->entries.contains(m.meta.media_client_uuid)) ++moved;
            else ++failed;
            continue;
        }
        (void)mc::take_out(**index, m.meta.media_client_uuid, area.folder(), kReplacedPrefix);
        batch.emplace_back(m.meta, staged);
        if (batch.size() == kStoreBatch) store();
    }
    store();
    if (!plan.evict_cases.empty()) {
        const std::unordered_set<std::string> evict(plan.evict_cases.begin(), plan.evict_cases.end());
        std::vector<std::string> gone;
        for (const auto& [id, e] : (*index)->entries) {
            if (e.meta.case_client_uuid && evict.contains(*e.meta.case_client_uuid) && !kept.contains(id)) gone.push_back(id);
        }
        for (const std::string& id : gone) (void)mc::take_out(**index, id, area.folder(), kReplacedPrefix);
    }
    return moved;
}

void resume_staged_media(const StagingArea& area) {
    auto db = cloud_env()->open_mirror();
    if (!db) return;  // the plans cannot be read: the staged files stay for a later start
    std::vector<std::pair<int64_t, std::string>> rows;
    bool table = false;
    if (auto st = mirror::Statement::prepare(
            *db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'backup_import_moves')")) {
        auto row = st->step();
        if (!row) return;
        table = *row && st->int64(0).value_or(0) != 0;
    } else {
        return;
    }
    if (table) {
        auto st = mirror::Statement::prepare(*db, "SELECT rowid, plan FROM backup_import_moves ORDER BY rowid");
        if (!st) return;
        while (true) {
            auto row = st->step();
            if (!row) return;
            if (!*row) break;
            auto id = st->int64(0);
            auto text = st->text(1);
            if (!id || !text) return;
            rows.emplace_back(*id, std::move(*text));
        }
    }
    for (const auto& [row, text] : rows) {
        if (auto plan = MovePlan::from_json(text)) {
            uint32_t failed = 0;
            const uint32_t moved = carry_out(area, *plan, failed);
            util::logger("cases::backup").info("an interrupted import's media moved: {} stored, {} failed", moved, failed);
        } else {
            util::logger("cases::backup").warn("an interrupted import's media list is unreadable: {}", plan.error());
        }
        forget_plan(*db, row);
    }
    area.clear();
}

void resume_staged_media() {
    auto area = StagingArea::acquire();
    if (!area) return;
    resume_staged_media(*area);
}

}  // namespace cases::backup
