// Reads the first video track's timing facts from an MP4 file's boxes: handler, media header,
// sample-size table and, for fragmented files, the track runs of every movie fragment. Only box
// headers and the few small boxes named here are read; media data is skipped by seeking.

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "recording/video_length.hpp"

namespace recording {

namespace {

// The contents of stbl are walked at depth 5 (moov, trak, mdia, minf, stbl), well below this
// limit; deeper nesting fails the read instead of growing the stack.
constexpr int kMaxDepth = 8;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint64_t be64(const uint8_t* p) { return (uint64_t{be32(p)} << 32) | be32(p + 4); }

// Takes exactly four characters plus the terminator. The result matches be32 of a box's type
// bytes, "moov" giving 0x6d6f6f76, and being a constant it can label a case.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

struct TrackFacts {
    uint32_t track_id = 0;
    uint32_t handler = 0;
    Mp4VideoTrack timing;
};

// `walk` splits a byte range into boxes; `box` recurses into a container or picks out a field, and
// a false from either ends the whole walk. Track facts and run counts are collected apart, since a
// fragment names its track only by id; the caller joins them afterwards.
class BoxWalker {
public:
    BoxWalker(std::FILE* f, uint64_t length) : f_(f), length_(length) {}

    // Walks the boxes in [begin, end); false on a malformed box or a read failure.
    bool walk(uint64_t begin, uint64_t end, int depth, TrackFacts* track) {
        if (depth > kMaxDepth) return false;
        uint64_t at = begin;
        // Fewer than 8 bytes left cannot hold a header and count as the end of the range, not as
        // an error.
        while (at + 8 <= end) {
            std::array<uint8_t, 16> head{};
            if (!read_at(at, head.data(), 8)) return false;
            uint64_t size = be32(head.data());
            const uint32_t type = be32(head.data() + 4);
            uint64_t header = 8;
            // Size 1 means the real size follows as 64 bits, which makes the header 16 bytes long;
            // size 0 means the box fills the rest of the range.
            if (size == 1) {
                if (at + 16 > end || !read_at(at + 8, head.data() + 8, 8)) return false;
                size = be64(head.data() + 8);
                header = 16;
            } else if (size == 0) {
                size = end - at;
            }
            // Guarantees progress and keeps `body` <= `end` in `box`, where `end - body` would
            // otherwise wrap. Comparing with the bytes left, not `at + size`, also holds for huge
            // 64-bit sizes.
            if (size < header || size > end - at) return false;
            if (!box(type, at + header, at + size, depth, track)) return false;
            at += size;
        }
        return true;
    }

    std::vector<TrackFacts> tracks;
    std::map<uint32_t, uint64_t> run_samples;  // track id -> samples of its track runs

private:
    bool box(uint32_t type, uint64_t body, uint64_t end, int depth, TrackFacts* track) {
        switch (type) {
            // Containers hand the same `track` down, so an mdhd inside mdia still fills the facts
            // of the enclosing trak. Outside a trak or traf it is null, and boxes that need it are
            // passed over.
            case fourcc("moov"):
            case fourcc("mdia"):
            case fourcc("minf"):
            case fourcc("stbl"):
            case fourcc("moof"): return walk(body, end, depth + 1, track);
            case fourcc("trak"): {
                TrackFacts t;
                if (!walk(body, end, depth + 1, &t)) return false;
                tracks.push_back(t);
                return true;
            }
            case fourcc("traf"): {
                TrackFacts t;  // carries the tfhd's track id to the runs that follow it
                return walk(body, end, depth + 1, &t);
            }
            case fourcc("tkhd"): {
                std::array<uint8_t, 24> b{};
                // Outside a track this box is ignored (true); inside one, a short or unreadable
                // box is a failure (false).
                if (track == nullptr || end - body < 24 || !read_at(body, b.data(), 24)) return track == nullptr;
                // Version 1 stores the two times before the id in 8 bytes each instead of 4, which
                // moves it from offset 12 to 20.
                track->track_id = b[0] == 1 ? be32(b.data() + 20) : be32(b.data() + 12);
                return true;
            }
            case fourcc("mdhd"): {
                std::array<uint8_t, 32> b{};
                if (track == nullptr) return true;
                const uint64_t need = 24;
                // The version is known only after the read, so up to 32 bytes are fetched though
                // version 0 needs just 24.
                if (end - body < need || !read_at(body, b.data(), std::min<uint64_t>(32, end - body))) return false;
                if (b[0] == 1) {
                    if (end - body < 32) return false;
                    track->timing.timescale = be32(b.data() + 20);
                    track->timing.duration = be64(b.data() + 24);
                } else {
                    track->timing.timescale = be32(b.data() + 12);
                    track->timing.duration = be32(b.data() + 16);
                }
                return true;
            }
            case fourcc("hdlr"): {
                std::array<uint8_t, 12> b{};
                if (track == nullptr) return true;
                if (end - body < 12 || !read_at(body, b.data(), 12)) return false;
                track->handler = be32(b.data() + 8);
                return true;
            }
            case fourcc("stsz"): {
                std::array<uint8_t, 12> b{};
                if (track == nullptr) return true;
                if (end - body < 12 || !read_at(body, b.data(), 12)) return false;
                track->timing.table_samples = be32(b.data() + 8);
                return true;
            }
            case fourcc("tfhd"): {
                std::array<uint8_t, 8> b{};
                if (track == nullptr) return true;
                if (end - body < 8 || !read_at(body, b.data(), 8)) return false;
                track->track_id = be32(b.data() + 4);
                return true;
            }
            case fourcc("trun"): {
                std::array<uint8_t, 8> b{};
                if (track == nullptr) return true;
                if (end - body < 8 || !read_at(body, b.data(), 8)) return false;
                // The first run creates the entry at 0, so even a run without samples marks its
                // track as fragmented later. Runs of 30 and 25 samples for one id add up to 55.
                uint64_t& sum = run_samples[track->track_id];
                sum += be32(b.data() + 4);  // at most 2^32 per run: a 64-bit sum cannot wrap here
                return true;
            }
            default: return true;  // mdat and everything else: skipped
        }
    }

    // Seeks to an absolute offset, so nested walks need not restore a position; a short read
    // fails.
    bool read_at(uint64_t at, uint8_t* out, uint64_t n) {
        if (at > length_ || n > length_ - at) return false;
        if (fseeko(f_, static_cast<off_t>(at), SEEK_SET) != 0) return false;
        return std::fread(out, 1, n, f_) == n;
    }

    std::FILE* f_;
    uint64_t length_;
};

}  // namespace

std::optional<Mp4VideoTrack> read_mp4_video_track(const std::filesystem::path& path) {
    // The stream's buffer outlives the stream: it is declared first, so it goes after the close.
    std::array<char, 8192> buffer{};
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::nullopt;
    // Must precede every other operation on the stream.
    std::setvbuf(f.get(), buffer.data(), _IOFBF, buffer.size());
    if (fseeko(f.get(), 0, SEEK_END) != 0) return std::nullopt;
    const off_t length = ftello(f.get());
    if (length < 0) return std::nullopt;
    BoxWalker walker(f.get(), static_cast<uint64_t>(length));
    const bool ok = walker.walk(0, static_cast<uint64_t>(length), 0, nullptr);
    std::optional<Mp4VideoTrack> out;
    // One malformed box discards the tracks found before it; otherwise the first video track wins.
    if (ok) {
        for (const TrackFacts& t : walker.tracks) {
            if (t.handler != fourcc("vide")) continue;
            out = t.timing;
            if (const auto it = walker.run_samples.find(t.track_id); it != walker.run_samples.end()) {
                out->fragmented = true;
                out->run_samples = it->second;
            }
            break;
        }
    }
    f.reset();  // closed before the buffer goes
    return out;
}

}  // namespace recording
