/*
 * Saves a frame store to disk and restores it on a later start. Storing serialises the frames in
 * memory, writes them to a temporary file, renames that into place and then clears out files of
 * other versions. Loading runs the other way and believes nothing in the file until it has been
 * checked against the caller's GIF length and screen size. Failures surface as an empty optional
 * or as nothing at all, so callers need no error path beyond decoding again.
 */
#include "util/engine_frame_cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "util/app_version.hpp"
#include "util/atomic_file.hpp"
#include "util/fd_write.hpp"
#include "util/unique_fd.hpp"

namespace util::gif_reader {

namespace {

constexpr char kMagic[8] = {'Q', 'J', 'Z', 'G', 'I', 'F', 'C', '1'};
// 8 bytes of magic, 8 of source length and three 4-byte fields.
constexpr size_t kHeaderSize = 28;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Reads `bytes` (at most 8) bytes, lowest first, whatever the host's byte order: 2C 01 00 00 gives
// 300. There is no bounds check, so the caller must have made sure that the range lies within `b`.
uint64_t get_le(std::span<const uint8_t> b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

// The largest file a GIF of this screen can have a valid cache of.
uint64_t max_file_size(ScreenSize s) {
    // The cast comes first so that the whole product is computed in 64 bits. A 100 × 50 screen
    // allows 4 + 20000 + 1024 = 21028 bytes a record.
    const uint64_t record = 4 + static_cast<uint64_t>(s.width) * s.height * 4 + kCacheRecordSlack;
    return kHeaderSize + record * kMaxCachedFrames;
}

}  // namespace

std::string frame_cache_file_name(std::string_view asset, std::string_view version) {
    std::string name(asset);
    // Separators go so that the file lies directly in the cache folder, the only level that is
    // created and cleaned up.
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    return name + "-v" + std::string(version) + ".bin";
}

std::vector<uint8_t> serialise_frame_cache(const FrameStore& store, uint64_t source_length) {
    size_t total = kHeaderSize;
    for (const auto& f : store.frames) total += 4 + f.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), kMagic, kMagic + 8);
    put_u64(out, source_length);
    put_u32(out, store.width);
    put_u32(out, store.height);
    put_u32(out, store.frame_count());
    for (const auto& f : store.frames) {
        put_u32(out, static_cast<uint32_t>(f.size()));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

std::optional<FrameStore> parse_frame_cache(std::span<const uint8_t> file, uint64_t source_length, ScreenSize screen) {
    // The size test must come first: the magic comparison and all header reads below rely on 28
    // bytes being there.
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, 8) != 0) return std::nullopt;
    if (get_le(file, 8, 8) != source_length) return std::nullopt;
    const uint64_t width = get_le(file, 16, 4);
    const uint64_t height = get_le(file, 20, 4);
    const uint64_t count = get_le(file, 24, 4);
    if (width == 0 || height == 0 || count == 0 || count > kMaxCachedFrames) return std::nullopt;
    // 64-bit products: no header value can wrap a size, and the sizes must be the GIF's own.
    if (width * height > kMaxCachedPixels) return std::nullopt;
    if (width != screen.width || height != screen.height) return std::nullopt;
    const uint64_t frame_size = width * height * 4;

    FrameStore store;
    store.width = static_cast<uint32_t>(width);
    store.height = static_cast<uint32_t>(height);
    // Lossless, because the pixel limit times 4 is 4294967292, just within 32 bits.
    store.frame_size = static_cast<uint32_t>(frame_size);
    store.frames.reserve(static_cast<size_t>(count));
    size_t pos = kHeaderSize;
    for (uint64_t k = 0; k < count; ++k) {
        // `pos` never passes the end of the file, so this subtraction cannot wrap. Lengths are
        // compared with what remains, before any byte of the record is touched.
        if (file.size() - pos < 4) return std::nullopt;
        const uint64_t len = get_le(file, pos, 4);
        pos += 4;
        if (len > frame_size + kCacheRecordSlack || file.size() - pos < len) return std::nullopt;
        store.frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(pos),
                                  file.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += static_cast<size_t>(len);
    }
    if (pos != file.size()) return std::nullopt;
    return store;
}

EngineFrameCache EngineFrameCache::under(const util::Result<std::filesystem::path>& root) {
    if (!root) return EngineFrameCache(std::nullopt, std::string(kAppVersion));
    return EngineFrameCache(*root / "engine-frames", std::string(kAppVersion));
}

std::optional<std::filesystem::path> EngineFrameCache::path(std::string_view asset) const {
    if (!folder_) return std::nullopt;
    return *folder_ / frame_cache_file_name(asset, version_);
}

std::optional<FrameStore> EngineFrameCache::load(std::string_view asset, uint64_t source_length,
                                                 ScreenSize screen) const {
    const auto p = path(asset);
    if (!p) return std::nullopt;
    // Caps the read at the largest file the parser could accept for this screen.
    auto bytes = read_file(*p, max_file_size(screen));
    if (!bytes) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    return parse_frame_cache({data, bytes->size()}, source_length, screen);
}

void EngineFrameCache::store(std::string_view asset, uint64_t source_length, const FrameStore& frames) const {
    const auto p = path(asset);
    if (!p || !create_private_dir(*folder_)) return;
    const std::vector<uint8_t> bytes = serialise_frame_cache(frames, source_length);
    // Each process writes its own temporary file, so concurrent writers never share one; the
    // last rename wins and a reader sees a whole file either way.
    const std::filesystem::path tmp = *folder_ / (".tmp-" + std::to_string(::getpid()) + "-" + p->filename().string());
    bool written = false;
    {
        UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        // The order matters: the data is synced before the rename gives it the final name, so a
        // crash should not leave that name on a half-written file. Closing by hand lets a late
        // write error count as a failure, and release() keeps the destructor from closing the
        // descriptor again.
        written = fd && write_all(fd.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()}) &&
                  ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
    }
    bool placed = false;
    if (written) {
        placed = ::rename(tmp.c_str(), p->c_str()) == 0;
        // Second try after removing whatever holds the name. A reader that comes between the two
        // calls finds no file and decodes.
        if (!placed) {
            ::unlink(p->c_str());
            placed = ::rename(tmp.c_str(), p->c_str()) == 0;
        }
    }
    // Also reached when the write failed, so a partial temporary file does not stay behind.
    if (!placed) ::unlink(tmp.c_str());
    remove_other_versions();
}

void EngineFrameCache::remove_other_versions() const {
    const std::string suffix = "-v" + version_ + ".bin";
    std::error_code ec;
    // The error-code form throughout: a folder that fails to read part way ends the clean-up,
    // not the process.
    for (std::filesystem::directory_iterator it(*folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        // With version 4.0.0, "engine_1-1.gif-v4.0.0.bin" stays and "engine_1-1.gif-v3.9.0.bin"
        // goes. Temporary names end in the final name, so a file that another process of this
        // version is still writing stays too. The length test keeps the start position from
        // wrapping on short names.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            continue;
        }
        // A separate error code, since a failure stored in `ec` would end the loop at the first
        // entry that cannot be removed.
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace util::gif_reader
