/*
 * Builds an MP4 in a fixed order: open creates the file and writes the header, write appends
 * packets, and finish adds the trailer. For a staged recording, commit_staged_file comes after a
 * successful finish and puts the file under its final name. A failed step is returned as an error
 * that carries errno or the libav code.
 */
#include "screen-recorder/src/mp4_muxer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace screen_recorder {

RecResult<std::unique_ptr<Mp4Muxer>> Mp4Muxer::open(const std::filesystem::path& path, const AVCodecContext* enc) {
    // Create the file ourselves so that it is private; libavformat then opens the existing file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(RecorderError::io(errno, "create " + path.string()));
    ::fchmod(fd, 0600);
    ::close(fd);

    // From here on an early return destroys m, which closes pb if it is open and frees the
    // context.
    std::unique_ptr<Mp4Muxer> m(new Mp4Muxer());
    int rc = avformat_alloc_output_context2(&m->oc_, nullptr, "mp4", path.c_str());
    if (rc < 0 || !m->oc_) return std::unexpected(RecorderError::media(rc, "avformat_alloc_output_context2"));
    m->stream_ = avformat_new_stream(m->oc_, nullptr);
    if (!m->stream_) return std::unexpected(RecorderError::media(AVERROR(ENOMEM), "avformat_new_stream"));
    rc = avcodec_parameters_from_context(m->stream_->codecpar, enc);
    if (rc < 0) return std::unexpected(RecorderError::media(rc, "avcodec_parameters_from_context"));
    // The encoder's time base is taken as 1/fps, so its denominator is the frame rate.
    m->fps_ = enc->time_base.den > 0 ? enc->time_base.den : 1;
    m->stream_->time_base = AVRational{1, m->fps_};
    m->stream_->avg_frame_rate = AVRational{m->fps_, 1};
    rc = avio_open(&m->oc_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return std::unexpected(RecorderError::media(rc, "avio_open " + path.string()));
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "use_editlist", "0", 0);
    rc = avformat_write_header(m->oc_, &opts);
    av_dict_free(&opts);
    if (rc < 0) return std::unexpected(RecorderError::media(rc, "avformat_write_header"));
    return m;
}

Mp4Muxer::~Mp4Muxer() {
    if (!oc_) return;
    if (oc_->pb) avio_closep(&oc_->pb);
    avformat_free_context(oc_);
}

RecStatus Mp4Muxer::write(AVPacket* pkt) {
    const auto ordinal = static_cast<int64_t>(packets_written_);
    pkt->pts = ordinal;
    pkt->dts = ordinal;
    pkt->duration = 1;
    pkt->stream_index = stream_->index;
    // Writing the header may change the stream's time base, so the ordinal is converted to the one
    // now in force: at 30 fps and 1/15360, frame 3 gets 1536.
    av_packet_rescale_ts(pkt, AVRational{1, fps_}, stream_->time_base);
    const int rc = av_write_frame(oc_, pkt);
    if (rc < 0) return std::unexpected(RecorderError::media(rc, "av_write_frame"));
    // Counted only after success, so a failed packet does not use up an ordinal.
    ++packets_written_;
    return {};
}

RecStatus Mp4Muxer::finish() {
    if (closed_) return {};
    closed_ = true;
    int rc = av_write_trailer(oc_);
    // Closed even if the trailer failed; avio_closep also nulls pb, so the destructor does not
    // close it again.
    const int close_rc = avio_closep(&oc_->pb);
    if (rc < 0) return std::unexpected(RecorderError::media(rc, "av_write_trailer"));
    if (close_rc < 0) return std::unexpected(RecorderError::media(close_rc, "avio_close"));
    return {};
}

std::filesystem::path staging_path(const std::filesystem::path& output) {
    std::filesystem::path p = output;
    p += ".tmp";
    return p;
}

RecStatus commit_staged_file(const std::filesystem::path& staging, const std::filesystem::path& output) {
    const int fd = ::open(staging.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(RecorderError::io(errno, "open " + staging.string()));
    // The data must reach the disk before the rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd) != 0) {
        // close can overwrite errno, so it is saved first.
        const int e = errno;
        ::close(fd);
        return std::unexpected(RecorderError::io(e, "fsync " + staging.string()));
    }
    ::close(fd);
    if (std::rename(staging.c_str(), output.c_str()) != 0) {
        return std::unexpected(RecorderError::io(errno, "rename to " + output.string()));
    }
    return {};
}

}  // namespace screen_recorder
