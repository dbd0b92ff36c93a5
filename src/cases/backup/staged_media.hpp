#pragma once
// The media an import brings in, staged before its cases are committed and moved into the media
// cache after. The sealed bytes wait in the folder "backup-import" of the configuration folder
// under numbered names (never names made from ids). The list of moves is written into the mirror
// in the same transaction as the cases, in the table backup_import_moves, a batch of moves per row
// (no text of them all is ever built); so once the cases are committed the moves are committed
// too, and a process killed before it finished them completes them at its next start. Files that no committed list names are what a killed import left before
// its commit, and are deleted.
//
// One lock on the folder (flock, shared by every process of the user) is held by an import from
// its first staged file to its last move, and by the start-up resumption: a second window never
// moves files another is still moving.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cases/crypto/seal_stream.hpp"
#include "cases/media/cache_meta.hpp"
#include "cases/mirror/connection.hpp"
#include "util/result.hpp"
#include "util/unique_fd.hpp"

namespace cases::backup {

inline constexpr const char* kStagingDirName = "backup-import";

// One staged media item: its file in the staging folder and the cache record it becomes.
struct StagedMove {
    std::string file;  // a name inside the staging folder
    media_cache::CacheMeta meta;

    friend bool operator==(const StagedMove&, const StagedMove&) = default;
};

// What is left to do once an import's cases are committed, or one row's part of it: an import
// records its plan as several rows, each after the first marked as continuing the one before.
struct MovePlan {
    std::vector<StagedMove> moves;
    // Replace mode: the cases whose cached media leave the cache, except the moved ones (those of
    // every row of the plan).
    std::vector<std::string> evict_cases;
    bool continues = false;

    friend bool operator==(const MovePlan&, const MovePlan&) = default;
    [[nodiscard]] std::string to_json() const;
    [[nodiscard]] static util::Result<MovePlan> from_json(std::string_view text);
};

// Whether taking the folder waits while another holds it.
enum class AreaWait : uint8_t { No, Yes };

// The staging folder under its lock: created (0700) when missing.
class StagingArea {
public:
    // The folder locked for this process; an error when it cannot be created or (unless asked to
    // wait) another holds it.
    [[nodiscard]] static util::Result<StagingArea> acquire(AreaWait wait = AreaWait::No);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    // Seals what `source` gives (the streamed sealed form) into a file under the next free number,
    // through the area's one plaintext buffer; its name. The file is not synced: sync() makes
    // every staged file durable at once.
    [[nodiscard]] util::Result<std::string> stage(const crypto::SecretKey& key, const crypto::PlainSource& source);
    // Every file staged so far made durable: one sync of their file system, then of the folder.
    [[nodiscard]] util::Status sync() const;
    // Deletes one staged file (errors ignored).
    void discard(const std::string& file) const;
    // Deletes every file of the folder.
    void clear() const;

private:
    StagingArea(std::filesystem::path folder, util::UniqueFd lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}
    std::filesystem::path folder_;
    util::UniqueFd lock_;
    uint64_t next_ = 0;
    crypto::SealScratch scratch_;  // kept from one staged file to the next
};

// Inside the caller's transaction, before any statement that reads while rows are recorded: the
// table of plans created when missing.
[[nodiscard]] util::Status prepare_plan_table(mirror::MirrorConnection& c);
// Inside the caller's transaction: records the plan (or one row of it) so that it commits with the
// cases.
[[nodiscard]] util::Status record_plan(mirror::MirrorConnection& c, const MovePlan& plan, int64_t& row);
// Deletes a row of a plan once carried out.
void forget_plan(mirror::MirrorConnection& c, int64_t row);

// Carries out the plans recorded in `rows` (in that order), under one lock of the cache: each staged
// file still present is moved into the cache (replacing any entry of that id), a row's moves with
// one sync for all (media_cache::commit_many); once a plan's last row is done, its evictions. The
// files of replaced and evicted entries are moved into the staging folder, deleted when it is next
// emptied (resume_staged_media). Safe to run again after an interruption. How many moves
// succeeded; the others (and rows that do not read) are counted in `failed`.
uint32_t carry_out(const StagingArea& area, mirror::MirrorConnection& c, std::span<const int64_t> rows, uint32_t& failed);

// At start: carries out every committed plan a killed import left, then empties the staging
// folder. Nothing when the mirror cannot be opened, or when another holds the folder and `wait`
// is No.
void resume_staged_media(AreaWait wait = AreaWait::No);
// The same with the folder already held (an import does it before staging its own files).
void resume_staged_media(const StagingArea& area);
// Whether a committed plan still waits to be carried out; false when the mirror cannot be read.
[[nodiscard]] bool moves_pending();

}  // namespace cases::backup
