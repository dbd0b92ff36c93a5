/*
 * Fetches or deletes one case through sync_call, which supplies the account and turns error
 * statuses into errors. A fetch first makes sure that the whole body arrived, then parses it
 * through a small reader over the response's own buffer.
 */
#include "cases/api/case_calls.hpp"

#include <algorithm>
#include <cstring>

#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cases/model/response_body.hpp"

namespace cases::api {
namespace {

// The received body, read whole (reply_text said so), handed out in pieces.
class ReceivedBody final : public ResponseBody {
public:
    // Keeps a reference and copies nothing up front, so the response must outlive this reader.
    explicit ReceivedBody(const platform::http::Response& r) : r_(r) {}
    util::Result<size_t> read(std::span<char> buf) override {
        // The last piece may be short and the end reads as 0: a body of 10 bytes read with a
        // buffer of 4 gives 4, 4, 2, 0.
        const size_t n = std::min(buf.size(), r_.body.size() - pos_);
        std::memcpy(buf.data(), r_.body.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const platform::http::Response& r_;
    size_t pos_ = 0;
};

SyncResult<CaseDetail> fetch_unmarked(std::string_view external_id) {
    ApiRequest req;
    req.method = "GET";
    req.path = "/cases/" + seg(external_id);
    req.max_reply_bytes = kCaseDetailReplyCap;
    auto response = sync_call(std::move(req));
    if (!response) return std::unexpected(std::move(response).error());
    // Checked before parsing so that a connection lost within the body is reported as Network,
    // which sets the failure mark, and not as a malformed record.
    if (auto text = reply_text(*response); !text) return std::unexpected(std::move(text).error());
    ReceivedBody body(*response);
    auto detail = CaseDetail::from_reader(body);
    if (!detail) return std::unexpected(SyncError::malformed(std::move(detail).error()));
    return std::move(*detail);
}

}  // namespace

SyncResult<CaseDetail> fetch_case_detail(std::string_view external_id) {
    auto r = fetch_unmarked(external_id);
    if (r) clear_cloud_failure();
    else if (r.error().kind == SyncError::Kind::Network) mark_cloud_failure();
    return r;
}

SyncResult<void> delete_remote_case(std::string_view external_id) {
    // An empty id would name the whole collection ("/cases/"), never one case.
    if (external_id.empty()) return std::unexpected(SyncError::rejected("empty case id"));
    ApiRequest req;
    req.method = "DELETE";
    req.path = "/cases/" + seg(external_id);
    auto response = sync_call(std::move(req));
    if (!response) return std::unexpected(std::move(response).error());
    return {};
}

}  // namespace cases::api
