/*
 * Cuts a clip by copying packets. cut_clip turns the marked frames into track ticks, passes the
 * packets of the first video stream through Selection in decode order, and then writes the kept
 * ones as MP4. The kept packets are all held in memory before the destination is opened, so a read
 * error or an empty range leaves an existing destination untouched. Ticks count from the first
 * packet's decode time during selection, and from the smallest kept decode time when writing.
 */
#include "recording/clip_cut.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "recording/av_input.hpp"
#include "recording/video_length.hpp"

namespace recording {

namespace {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

struct OutputFree {
    // avformat_free_context does not close pb, so that comes first. After a complete cut pb is
    // already closed and null, and only the context is left to free.
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputFree>;

struct DictFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

int first_video_stream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        if (input.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
    }
    return -1;
}

// The next packet of stream `index`: none at the end of the file, an error text on a read error.
util::Result<Packet> next_packet(AVFormatContext* input, int index) {
    for (;;) {
        Packet p(av_packet_alloc());
        if (!p) return util::fail("out of memory");
        const int rc = av_read_frame(input, p.get());
        // An empty Packet in a successful result marks the end, so callers test the result first
        // and the pointer second.
        if (rc == AVERROR_EOF) return Packet{};
        if (rc < 0) return util::fail("{}", av_error_text(rc));
        if (p->stream_index == index) return p;
    }
}

int64_t decode_time(const AVPacket& p) { return p.dts != AV_NOPTS_VALUE ? p.dts : p.pts; }

// The samples of the cut, in decode order, read from the file's current position.
struct Selection {
    std::vector<Packet> pending;  // samples since the last key sample, before the start
    std::vector<Packet> kept;
    bool started = false;
    bool done = false;

    // Each key sample restarts pending, so on reaching the start it holds the run that the first
    // wanted sample needs for decoding. With samples every 1000 ticks, key samples at 0 and 3000
    // and a start of 4000, the arrival of 3000 drops 0 to 2000, and 4000 then releases 3000 and
    // 4000 into kept.
    void take(Packet p, uint64_t ticks, uint64_t start_ticks, uint64_t end_ticks) {
        if (!started) {
            if ((p->flags & AV_PKT_FLAG_KEY) != 0) pending.clear();
            pending.push_back(std::move(p));
            if (ticks >= start_ticks) {
                for (Packet& q : pending) kept.push_back(std::move(q));
                pending.clear();
                started = true;
            }
            return;
        }
        // Packets come in decode order, so nothing after the first one past the end can belong to
        // the clip. A sample exactly at end_ticks is still kept.
        if (ticks > end_ticks) {
            done = true;
            return;
        }
        kept.push_back(std::move(p));
    }
};

}  // namespace

uint64_t seconds_to_ticks(double seconds, double timescale) {
    const double v = seconds * timescale;
    if (std::isnan(v) || v <= 0.0) return 0;
    const double r = std::round(v);
    // The limit is 2^64, because a double cannot hold the largest uint64_t exactly; converting a
    // value at or above it would be undefined.
    if (r >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(r);
}

util::Status cut_clip(const std::filesystem::path& source, const std::filesystem::path& dest,
                      const ClipRange& range) {
    auto input = QRV_TRY_CTX(open_av_input(source), "open source");
    const int index = first_video_stream(*input);
    if (index < 0) return util::fail("source has no video track");
    AVStream* in_stream = input->streams[index];
    if (in_stream->codecpar->width <= 0 || in_stream->codecpar->height <= 0) {
        return util::fail("source reports zero dimensions");
    }
    const AVRational tb = in_stream->time_base;
    // Both parts must be positive: they are divided here for the timescale and again below for the
    // muxer option.
    if (tb.num <= 0 || tb.den <= 0) return util::fail("source has no video track");
    const double timescale = static_cast<double>(tb.den) / static_cast<double>(tb.num);

    double frame_duration = 1.0 / static_cast<double>(range.fps == 0 ? 1 : range.fps);
    if (auto timing = probe_mp4_timing(source)) frame_duration = timing->frame_duration;
    // At 30 frames per second and a timescale of 90000, in_frame 60 lies at 2 s, which is 180000
    // ticks.
    const uint64_t start_ticks = seconds_to_ticks(static_cast<double>(range.in_frame) * frame_duration, timescale);
    const uint64_t end_ticks = seconds_to_ticks(frame_duration * static_cast<double>(range.out_frame), timescale);

    // Decode times count from the stream's first sample.
    uint64_t sample_id = 1;
    // The first packet is read before any seek because its decode time is the zero point for all
    // ticks; after a seek it could no longer be learned.
    auto first = next_packet(input.get(), index);
    if (!first) return util::fail("read sample {}: {}", sample_id, first.error());
    Selection sel;
    if (*first) {
        const int64_t first_dts = decode_time(**first);
        // A decode time before the first sample's counts as 0; converted to unsigned, a negative
        // difference would become a huge tick value.
        auto ticks_of = [&](const AVPacket& p) {
            const int64_t d = decode_time(p) - first_dts;
            return d > 0 ? static_cast<uint64_t>(d) : uint64_t{0};
        };
        // The first packet has already been taken from the file. If no seek succeeds, it must go
        // to the selection before the rest; after a seek it is dropped, since reading restarts at
        // the key sample found, which may be this same packet.
        Packet carry = std::move(*first);
        // A seek to the key sample at or before the in point skips the samples that the
        // selection would drop anyway; when it fails, reading goes on from the start.
        if (start_ticks > 0 && start_ticks < static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2)) {
            // Seeking works in the file's own times, so the first_dts that ticks_of subtracts is
            // added back.
            const int64_t target = first_dts + static_cast<int64_t>(start_ticks);
            if (av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD) >= 0) carry.reset();
        }
        if (carry) {
            const uint64_t t = ticks_of(*carry);
            sel.take(std::move(carry), t, start_ticks, end_ticks);
        }
        while (!sel.done) {
            ++sample_id;
            auto p = next_packet(input.get(), index);
            if (!p) return util::fail("read sample {}: {}", sample_id, p.error());
            // When the file ends before the out point, the clip simply ends with the last sample.
            if (!*p) break;
            const uint64_t t = ticks_of(**p);
            sel.take(std::move(*p), t, start_ticks, end_ticks);
        }
    }
    if (sel.kept.empty()) return util::fail("no samples fell inside the marked range");
    // One base is taken off both time stamps, which keeps their distance: with base 9000, dts 9000
    // and pts 12000 become 0 and 3000.
    int64_t base = decode_time(*sel.kept.front());
    for (const Packet& p : sel.kept) base = std::min(base, decode_time(*p));

    AVFormatContext* raw = nullptr;
    const std::string dest_text = dest.string();
    int rc = avformat_alloc_output_context2(&raw, nullptr, "mp4", dest_text.c_str());
    if (rc < 0 || raw == nullptr) return util::fail("write_start: {}", av_error_text(rc));
    Output out(raw);
    AVStream* out_stream = avformat_new_stream(out.get(), nullptr);
    if (out_stream == nullptr) return util::fail("add_track: out of memory");
    rc = avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar);
    if (rc < 0) return util::fail("add_track: {}", av_error_text(rc));
    // A tag of 0 lets the MP4 muxer pick its own; one copied from another container might not be
    // accepted.
    out_stream->codecpar->codec_tag = 0;
    out_stream->time_base = tb;
    av_dict_set(&out_stream->metadata, "language", "und", 0);
    rc = avio_open(&out->pb, dest_text.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return util::fail("create dest: {}", av_error_text(rc));
    AVDictionary* options = nullptr;
    // The muxer would otherwise raise a small timescale; the clip keeps the source's.
    av_dict_set(&options, "video_track_timescale", std::to_string(tb.den / tb.num).c_str(), 0);
    rc = avformat_write_header(out.get(), &options);
    // avformat_write_header leaves the options it did not use in the dictionary, which has to be
    // freed on success and failure alike.
    std::unique_ptr<AVDictionary, DictFree> left(options);
    if (rc < 0) return util::fail("write_start: {}", av_error_text(rc));
    for (Packet& p : sel.kept) {
        if (p->dts != AV_NOPTS_VALUE) p->dts -= base;
        if (p->pts != AV_NOPTS_VALUE) p->pts -= base;
        p->stream_index = 0;
        p->pos = -1;
        // The muxer may change the stream's time base while writing the header, so the value it
        // settled on is used here rather than tb.
        av_packet_rescale_ts(p.get(), tb, out_stream->time_base);
        rc = av_write_frame(out.get(), p.get());
        if (rc < 0) return util::fail("write_sample: {}", av_error_text(rc));
    }
    rc = av_write_trailer(out.get());
    if (rc < 0) return util::fail("write_end: {}", av_error_text(rc));
    // Closing here instead of leaving it to OutputFree lets an error while flushing the last bytes
    // reach the caller.
    rc = avio_closep(&out->pb);
    if (rc < 0) return util::fail("write_end: {}", av_error_text(rc));
    return {};
}

}  // namespace recording
