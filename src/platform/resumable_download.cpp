/*
 * Fetches one file over HTTP in up to max_retries + 1 attempts, each asking only for the bytes not
 * held yet. run() loops over attempt(), whose request passes the reply's head to head() and its
 * body to take(). Those callbacks can only return false to stop the transfer, so they leave the
 * reason in stop_ (the call ends) or restart_ (try again from zero), which attempt() reads
 * afterwards. held_ must match what the sink has taken, since it is also the offset where the next
 * attempt resumes.
 */
#include "platform/resumable_download.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "util/parse_int.hpp"

namespace platform::resumable_download {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = DownloadError::Kind;

constexpr uint64_t kProgressStep = 262'143;  // a report after more than this many new bytes
constexpr size_t kErrorReplyCap = 64 * 1024;
constexpr std::chrono::milliseconds kWaitSlice{100};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal size with an optional '+', spaces and tabs around it.
std::optional<uint64_t> size_number(std::string_view s) {
    s = trim(s);
    if (s.starts_with('+')) s.remove_prefix(1);
    return util::parse_digits(s);
}

struct ContentRange {
    std::optional<uint64_t> first;  // none when unreadable
    std::optional<uint64_t> total;  // none for "*" or unreadable
};

// "bytes A-B/T".
ContentRange content_range(std::string_view v) {
    ContentRange r;
    v = trim(v);
    if (!v.starts_with("bytes")) return r;
    v = trim(v.substr(5));
    const size_t dash = v.find('-');
    const size_t slash = v.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return r;
    r.first = size_number(v.substr(0, dash));
    r.total = size_number(v.substr(slash + 1));
    return r;
}

// The wait before retry k, counted from 1. With a base of 1000 ms and a maximum of 15000 the waits
// are 1000, 2000, 4000, 8000, then 15000 in place of 16000. The shift stops at 16, and a base too
// large to be shifted gives the maximum, so the product cannot overflow.
std::chrono::milliseconds backoff(const DownloadOptions& o, uint32_t k) {
    const uint32_t shift = std::min<uint32_t>(k - 1, 16);
    const auto base = o.backoff_base.count();
    if (base < 0 || base > std::numeric_limits<int64_t>::max() >> shift) return o.backoff_max;
    return std::min(std::chrono::milliseconds(base << shift), o.backoff_max);
}

// The state of one call. It keeps references to the options and callbacks, so these must outlive
// it. The clock starts at construction, which counts the first URL lookup against the overall
// limit.
class Download {
public:
    Download(const DownloadOptions& o, const UrlProvider& url, const Sink& sink, const EventSink& ev,
             const CancelCheck& cancel)
        : o_(o), url_provider_(url), sink_(sink), on_event_(ev), cancelled_(cancel), start_(Clock::now()) {
        if (o.expected_size > 0) total_ = o.expected_size;
    }

    std::expected<uint64_t, DownloadError> run() {
        auto url = url_provider_();
        if (!url) return fail(Kind::UrlUnavailable, url.error());
        url_ = std::move(*url);
        bool finished = false;
        for (uint32_t k = 0; k <= o_.max_retries && !finished; ++k) {
            if (cancelled_()) return cancelled();
            if (k >= 1) {
                on_event_(Reconnecting{k + 1, o_.max_retries + 1});
                if (!wait(backoff(o_, k))) return cancelled();
                if (cancelled_()) return cancelled();
                // The back-off is slept in full even when the limit passes meanwhile, so the time
                // is checked again before another request goes out.
                if (over_time()) return time_limit();
            }
            auto outcome = attempt();
            if (!outcome) return std::unexpected(std::move(outcome.error()));
            finished = *outcome;
        }
        // Reached when a body ended or the attempts ran out; a cancel or a fatal error has
        // returned above without this last report. An unknown total is given as the bytes held.
        on_event_(Progress{held(), total_.value_or(held())});
        if (held() > o_.max_bytes) return size_cap();
        // Short of the total, or the attempts ran out without the end of a body: never a
        // success, even without a total to compare with.
        if (finished && (!total_ || *total_ == held())) return held();
        // Too many bytes end here as well: end_of_body() is content with 120 of 100, but the
        // equality above is not.
        const std::string of = total_ ? std::to_string(*total_) : std::string("unknown");
        return std::unexpected(DownloadError{
            fmt::format("incomplete download: got {} of {} bytes ({})", held(), of, last_.message), last_.kind,
            last_.status});
    }

private:
    // Ends the attempt: the end of a body (true), a retry (false, last_ set), or the end of
    // the call (error).
    std::expected<bool, DownloadError> attempt() {
        platform::http::Request req;
        req.url = url_;
        req.headers = o_.headers;
        const bool ranged = held() > 0;
        // With 500 bytes held (0 to 499) this asks for "bytes=500-", everything from the first
        // missing byte on.
        if (ranged) req.headers.push_back({"Range", fmt::format("bytes={}-", held())});
        // Each attempt gets only what is left of the overall limit, and at least 1 ms once nothing
        // is left.
        req.timeout = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 o_.overall_limit - (Clock::now() - start_)));
        req.connect_timeout = kConnectTimeout;
        req.stall_timeout = kStallTimeout;
        req.max_reply_bytes = kErrorReplyCap;
        // Both describe a single attempt. A restart_ left over from an earlier one would send a
        // complete body into another retry.
        stop_.reset();
        restart_ = false;
        bool head_seen = false;
        req.on_head = [&](uint16_t status, const std::vector<platform::http::Header>& headers) {
            head_seen = true;
            return head(ranged, status, headers);
        };
        req.on_bytes = [&](std::string_view piece) { return take(piece); };

        auto resp = platform::http::perform(req);
        if (!resp) {
            last_ = {fmt::format("download failed: {}", resp.error()), Kind::Transfer, 0};
            return false;
        }
        const uint16_t status = resp->status;
        if (status >= 200 && status <= 299) {
            // The callbacks' own reasons come before body_error, so a body they cut off is judged
            // by why they did it.
            if (restart_) return false;  // last_ says why
            if (stop_) {
                return std::unexpected(std::move(*stop_));
            }
            // If head() never ran, neither the offset nor the total was checked, so the body does
            // not count as complete.
            if (!head_seen || resp->body_error) {
                last_ = {fmt::format("read failed: {}", resp->body_error.value_or("no reply header")), Kind::Transfer, 0};
                return false;
            }
            return end_of_body();
        }
        // Only a resumed request gets a new URL; a 403 with nothing held ends the call below. The
        // bytes held stay, so the new address continues at the same offset, and the refusal uses
        // up one attempt.
        if (ranged && status == 403) {
            last_ = {"download refused: HTTP 403 (URL expirada?)", Kind::HttpStatus, 403};
            auto fresh = url_provider_();
            if (!fresh) return std::unexpected(DownloadError{fresh.error(), Kind::UrlUnavailable, 0});
            url_ = std::move(*fresh);
            return false;
        }
        // The server has nothing from held() on. That completes the file when the total is unknown
        // or reached; otherwise it is a retry.
        if (ranged && status == 416) return end_of_body();
        DownloadError e{fmt::format("download failed: HTTP {}", status), Kind::HttpStatus, status};
        // Timeouts, rate limits and server errors may pass, so they are retried. Another status,
        // such as 404, ends the call at once.
        if (status == 408 || status == 429 || status >= 500) {
            last_ = std::move(e);
            return false;
        }
        return std::unexpected(std::move(e));
    }

    bool head(bool ranged, uint16_t status, const std::vector<platform::http::Header>& headers) {
        if (status == 206) {
            const auto range = content_range(platform::http::find_header(headers, "Content-Range").value_or(""));
            // A part that does not begin where this download stands cannot be appended: start
            // over from the first byte.
            if (range.first != held()) {
                // Holding 500 bytes, a part starting at 0 lands here, and so does an unreadable
                // range, whose empty first equals no number. With held_ back at zero the next
                // attempt sends no Range header.
                if (!drop_all()) return false;
                last_ = {fmt::format("partial reply at the wrong offset (asked {})", ranged ? held() : 0), Kind::Transfer, 0};
                restart_ = true;
                return false;
            }
            if (o_.expected_size == 0) total_ = range.total;
        } else {
            if (ranged && !drop_all()) return false;  // the whole file again
            if (o_.expected_size == 0) {
                const auto len = platform::http::find_header(headers, "Content-Length");
                // Content-Length is the whole size here because the body starts at byte zero; in a
                // 206 it would cover just the part.
                total_ = len ? size_number(*len) : std::nullopt;
            }
        }
        // The sink is told at most once, at the first accepted head, even if only a later reply
        // names a total. The cap keeps a huge announced size from making memory_sink() reserve
        // more than max_bytes.
        if (!reserved_) {
            reserved_ = true;
            if (total_ && sink_.expect) sink_.expect(std::min(*total_, o_.max_bytes));
        }
        // After a restart held() is below the old mark, and the unsigned difference in take()
        // would wrap round to a huge value.
        reported_ = held();
        on_event_(Progress{held(), total_.value_or(0)});
        return true;
    }

    bool take(std::string_view piece) {
        if (cancelled_()) {
            stop_ = DownloadError{"cancelled", Kind::Cancelled, 0};
            return false;
        }
        if (over_time()) {
            stop_ = DownloadError{"download exceeded the overall time limit", Kind::Transfer, 0};
            return false;
        }
        // One byte beyond the cap is let through so that excess shows. With a cap of 1000 and 900
        // held, room is 101: a 200-byte piece is cut to 101 and held() becomes 1001, an error,
        // while a file of exactly 1000 passes.
        const uint64_t room = o_.max_bytes - std::min(held(), o_.max_bytes) + 1;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), room));
        if (auto taken = sink_.append(piece.substr(0, n)); !taken) {
            stop_ = DownloadError{taken.error(), Kind::Transfer, 0};
            return false;
        }
        held_ += n;
        if (held() > o_.max_bytes) {
            stop_ = size_cap().error();
            return false;
        }
        if (held() - reported_ > kProgressStep) {
            reported_ = held();
            on_event_(Progress{held(), total_.value_or(0)});
        }
        return true;
    }

    std::expected<bool, DownloadError> end_of_body() {
        // Without a total, the end of the body is taken as the end of the file.
        if (!total_ || held() >= *total_) return true;
        last_ = {fmt::format("connection closed at {} of {} bytes", held(), *total_), Kind::Transfer, 0};
        return false;
    }

    // False when cancelled during the wait.
    bool wait(std::chrono::milliseconds d) {
        const auto until = Clock::now() + d;
        for (;;) {
            if (cancelled_()) return false;
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) return true;
            // Short slices let a cancel through during a long back-off: 250 ms is slept as about
            // 100, 100 and 50, with a check before each.
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kWaitSlice));
        }
    }

    [[nodiscard]] uint64_t held() const { return held_; }

    // Back to zero bytes; false (the call ending) when the sink cannot start again.
    bool drop_all() {
        held_ = 0;
        if (auto r = sink_.restart(); !r) {
            stop_ = DownloadError{r.error(), Kind::Transfer, 0};
            return false;
        }
        return true;
    }
    [[nodiscard]] bool over_time() const { return Clock::now() - start_ > o_.overall_limit; }

    static std::unexpected<DownloadError> fail(Kind kind, std::string message) {
        return std::unexpected(DownloadError{std::move(message), kind, 0});
    }
    static std::unexpected<DownloadError> cancelled() { return fail(Kind::Cancelled, "cancelled"); }
    static std::unexpected<DownloadError> time_limit() {
        return fail(Kind::Transfer, "download exceeded the overall time limit");
    }
    std::unexpected<DownloadError> size_cap() const {
        return fail(Kind::Transfer, fmt::format("download exceeds size cap ({} bytes)", o_.max_bytes));
    }

    const DownloadOptions& o_;
    const UrlProvider& url_provider_;
    const Sink& sink_;
    const EventSink& on_event_;
    const CancelCheck& cancelled_;
    const Clock::time_point start_;
    std::string url_;
    uint64_t held_ = 0;
    // The caller's expected_size when given, and then no reply changes it; else what the latest
    // accepted head said, possibly nothing.
    std::optional<uint64_t> total_;
    bool reserved_ = false;
    uint64_t reported_ = 0;
    // Why the latest attempt has to be repeated; its text, kind and status go into the error once
    // the attempts run out.
    DownloadError last_{"download failed", Kind::Transfer, 0};
    std::optional<DownloadError> stop_;  // why a body was stopped, ending the call
    bool restart_ = false;               // a body was stopped to start again from zero
};

}  // namespace

// The callbacks hold a reference to the vector, which must outlive the sink and its copies.
Sink memory_sink(std::vector<uint8_t>& bytes) {
    Sink sink;
    sink.append = [&bytes](std::string_view piece) -> util::Status {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return {};
    };
    sink.restart = [&bytes]() -> util::Status {
        bytes.clear();
        return {};
    };
    sink.expect = [&bytes](uint64_t total) { bytes.reserve(static_cast<size_t>(total)); };
    return sink;
}

std::expected<uint64_t, DownloadError> download_to(const DownloadOptions& options, const UrlProvider& url_provider,
                                                   const Sink& sink, const EventSink& on_event,
                                                   const CancelCheck& cancelled) {
    return Download(options, url_provider, sink, on_event, cancelled).run();
}

std::expected<std::vector<uint8_t>, DownloadError> download(const DownloadOptions& options,
                                                            const UrlProvider& url_provider,
                                                            const EventSink& on_event, const CancelCheck& cancelled) {
    std::vector<uint8_t> bytes;
    // The temporary sink lives until this statement ends, long enough as the download runs
    // synchronously. After an error the partial bytes are dropped with the local vector.
    auto got = download_to(options, url_provider, memory_sink(bytes), on_event, cancelled);
    if (!got) return std::unexpected(std::move(got.error()));
    return bytes;
}

}  // namespace platform::resumable_download
