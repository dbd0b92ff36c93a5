#include "cases/sync/server_copy.hpp"

#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_details_merge.hpp"
#include "cases/mirror/cloud_marks.hpp"
#include "cases/sync/media_side.hpp"

namespace cases::sync {

util::Result<CaseDetail> store_server_copy(mirror::MirrorConnection& c, const CaseDetail& server) {
    const auto side = media_side();
    // Still here: cached, or waiting in the media outbox for its upload (a picture the cloud
    // asked to wait for goes later, into the capture the record keeps naming it in).
    const auto held = [&](std::string_view id) {
        return side->is_cached(MediaMeta{.media_client_uuid = std::string(id)}) ||
               media_outbox::find_pending_media(id, server.client_uuid).has_value();
    };
    QRV_TRY(mirror::keep_cloud_mark(c, server.client_uuid, VersionMark::of(server)));
    return mirror::change_case_detail(
        c, server.client_uuid,
        [&](std::optional<CaseDetail> stored) { return mirror::keep_held_media(server, stored, held); },
        mirror::CaseRows::Keep);
}

}  // namespace cases::sync
