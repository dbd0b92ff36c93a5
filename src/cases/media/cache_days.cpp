/*
 * Decodes a compact journal of days of use into the in-memory index and encodes the index back
 * into a new journal. Recording first merges what is on disk, then stamps today on the entries the
 * caller picks, then streams the flagged entries to the replacement file. The day_in_journal flag
 * joins the two directions: reading and recording set it, and writing skips entries without it.
 */
#include "cases/media/cache_days.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "util/atomic_file.hpp"
#include "util/fd_write.hpp"
#include "util/sys_error.hpp"

namespace cases::media_cache {

namespace {

constexpr std::string_view kMagic = "QVUD";
// A journal larger than this is not read (about a million entries).
constexpr uint64_t kMaxJournalBytes = 64ull << 20;
// The longest media id the journal carries; a longer one keeps its day in its meta file only.
constexpr size_t kMaxIdBytes = 64 * 1024;

void put_u32(std::string& out, uint32_t v) {
    // Lowest byte first: 300 (0x12c) is stored as 2c 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Needs at least 4 bytes in the view. The step through unsigned char stops a byte of 0x80 or more
// from being sign-extended over the higher bits.
uint32_t get_u32(std::string_view in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return v;
}

}  // namespace

void apply_use_days(MediaCacheIndex& index) {
    auto text = util::read_file(index.folder / kUseDaysFileName, kMaxJournalBytes);
    if (!text || !std::string_view(*text).starts_with(kMagic)) return;
    std::string_view rest = std::string_view(*text).substr(kMagic.size());
    while (rest.size() >= 8) {
        const uint32_t day = get_u32(rest);
        const uint32_t length = get_u32(rest.substr(4));
        // The loop guarantees 8 bytes, so the subtraction cannot wrap. Records applied before a
        // bad length stay applied.
        if (length > kMaxIdBytes || rest.size() - 8 < length) return;
        const std::string_view id = rest.substr(8, length);
        rest.remove_prefix(8 + static_cast<size_t>(length));
        auto it = index.entries.find(id);
        // An unflagged entry goes on to the update even when its own day is later: journal day
        // 20000 against 20005 keeps 20005 but sets the flag, without which the next rewrite would
        // drop the entry.
        if (it == index.entries.end() || (it->second.day_in_journal && it->second.last_access_epoch_day >= day)) continue;
        (void)index.update(id, [day](CacheEntry& e) {
            e.last_access_epoch_day = std::max(e.last_access_epoch_day, day);
            e.day_in_journal = true;
        });
    }
}

util::Status record_use_days(MediaCacheIndex& index, const std::function<bool(std::string_view id)>& used) {
    apply_use_days(index);
    const uint32_t today = today_epoch_day();
    for (const auto& [id, e] : index.entries) {
        // Changing an entry in place leaves the walk over the entries valid.
        if (id.size() > kMaxIdBytes || e.last_access_epoch_day == today || !used(id)) continue;
        (void)index.update(id, [today](CacheEntry& s) {
            s.last_access_epoch_day = today;
            s.day_in_journal = true;
        });
    }
    // The index already holds the new days here, so a failed write leaves them in memory only.
    return util::write_file_atomic_with(index.folder / kUseDaysFileName, [&](int fd) -> util::Status {
        std::string out(kMagic);
        auto flush = [&]() -> util::Status {
            if (!util::write_all(fd, out)) return util::fail("write: {}", util::sys_error(errno));
            out.clear();
            return {};
        };
        for (const auto& [id, e] : index.entries) {
            if (!e.day_in_journal || id.size() > kMaxIdBytes) continue;
            put_u32(out, e.last_access_epoch_day);
            put_u32(out, static_cast<uint32_t>(id.size()));
            out += id;
            // Flushing from 64 KiB up keeps the buffer under about 128 KiB, as one record adds at
            // most 64 KiB and 8 bytes.
            if (out.size() >= (size_t{1} << 16)) QRV_TRY(flush());
        }
        // Writes the remainder; with no flagged entry that is just the magic, which reads back as
        // an empty journal.
        return flush();
    });
}

}  // namespace cases::media_cache
