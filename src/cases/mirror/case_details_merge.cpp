/*
 * Merges one writer's change into the stored case record, purely in memory. Each function takes
 * the records it may alter by value, changes only the part its writer is responsible for and
 * returns the result. Captures are matched by their client uuid and media by their media id, never
 * by position, because other writers may have added or removed entries meanwhile.
 */
#include "cases/mirror/case_details_merge.hpp"

#include <algorithm>

namespace cases::mirror {
namespace {

// The pointer leads into `d.captures` and is valid only until that vector grows or loses an
// element.
CaseCaptureDetail* find_capture(CaseDetail& d, std::string_view uuid) {
    auto it = std::ranges::find(d.captures, uuid, &CaseCaptureDetail::client_uuid);
    return it == d.captures.end() ? nullptr : &*it;
}

const CaseCaptureDetail* find_capture(const CaseDetail& d, std::string_view uuid) {
    auto it = std::ranges::find(d.captures, uuid, &CaseCaptureDetail::client_uuid);
    return it == d.captures.end() ? nullptr : &*it;
}

bool names_media(const CaseCaptureDetail& c, std::string_view media_id) {
    return std::ranges::find(c.media, media_id, &MediaRef::client_uuid) != c.media.end();
}

// The stored capture `uuid`, added from `snapshot` when the stored case lacks it; nullptr when
// neither has it.
CaseCaptureDetail* stored_capture(CaseDetail& stored, const CaseDetail& snapshot, std::string_view uuid) {
    // The stored capture wins over the snapshot's, so media that other writers listed in it are
    // kept.
    if (CaseCaptureDetail* c = find_capture(stored, uuid)) return c;
    const CaseCaptureDetail* from = find_capture(snapshot, uuid);
    if (from == nullptr) return nullptr;
    stored.captures.push_back(*from);
    // `push_back` may move the vector's elements, so pointers taken into `stored.captures` earlier
    // must not be used after this call.
    return &stored.captures.back();
}

}  // namespace

CaseDetail apply_saved_case(std::optional<CaseDetail> stored, const CaseDetail& saved, CaseFields fields,
                            const std::optional<std::string>& capture_uuid) {
    if (!stored) return saved;
    CaseDetail out = std::move(*stored);
    take_fields(out, saved, fields);
    // The status is taken from the save whatever `fields` says; the server id and creation time
    // below only fill gaps.
    out.status = saved.status;
    if (out.external_id.empty()) out.external_id = saved.external_id;
    if (!out.created_at) out.created_at = saved.created_at;
    if (!capture_uuid) return out;
    const CaseCaptureDetail* mine = find_capture(saved, *capture_uuid);
    if (mine == nullptr) return out;
    if (CaseCaptureDetail* there = find_capture(out, *capture_uuid)) {
        // The copy is filtered before it replaces `*there`, because the filter still reads the
        // media of `*there`. With media a and b in the save and b and c in the stored capture,
        // only b remains.
        CaseCaptureDetail merged = *mine;
        std::erase_if(merged.media, [&](const MediaRef& m) { return !names_media(*there, m.client_uuid); });
        *there = std::move(merged);
    } else {
        out.captures.push_back(*mine);
    }
    return out;
}

CaseDetail apply_media_added(std::optional<CaseDetail> stored, const CaseDetail& snapshot,
                             std::string_view capture_uuid, const MediaRef& media) {
    // The snapshot is returned as it is, so `media` is in the record only if the snapshot already
    // lists it.
    if (!stored) return snapshot;
    CaseDetail out = std::move(*stored);
    CaseCaptureDetail* c = stored_capture(out, snapshot, capture_uuid);
    // Neither record has the capture, for instance because it was deleted meanwhile; the item is
    // then not listed anywhere.
    if (c == nullptr) return out;
    auto it = std::ranges::find(c->media, media.client_uuid, &MediaRef::client_uuid);
    // Replacing in place keeps the item's position in the list, and filing the same item twice
    // does not list it twice.
    if (it != c->media.end()) *it = media;
    else c->media.push_back(media);
    return out;
}

CaseDetail apply_media_dropped(std::optional<CaseDetail> stored, const CaseDetail& snapshot,
                               std::string_view capture_uuid, std::string_view media_id) {
    // With nothing stored the snapshot is not returned straight away: it goes through the same
    // removal, since it may still list the dropped item.
    CaseDetail out = stored ? std::move(*stored) : snapshot;
    (void)stored_capture(out, snapshot, capture_uuid);
    for (CaseCaptureDetail& c : out.captures) {
        std::erase_if(c.media, [&](const MediaRef& m) { return m.client_uuid == media_id; });
    }
    return out;
}

CaseDetail apply_strip_delete(std::optional<CaseDetail> stored, const CaseDetail& snapshot,
                              const std::optional<std::string>& capture_uuid, std::span<const std::string> media_ids) {
    if (!stored) return snapshot;
    CaseDetail out = std::move(*stored);
    if (capture_uuid) std::erase_if(out.captures, [&](const CaseCaptureDetail& c) { return c.client_uuid == *capture_uuid; });
    for (CaseCaptureDetail& c : out.captures) {
        // A capture that loses its last media item here stays in the case; only `capture_uuid`
        // removes a capture.
        std::erase_if(c.media, [&](const MediaRef& m) { return std::ranges::find(media_ids, m.client_uuid) != media_ids.end(); });
    }
    return out;
}

CaseDetail keep_held_media(CaseDetail server, const std::optional<CaseDetail>& stored,
                           const std::function<bool(std::string_view media_id)>& held) {
    if (!stored) return server;
    for (CaseCaptureDetail& c : server.captures) {
        const CaseCaptureDetail* mine = find_capture(*stored, c.client_uuid);
        if (mine == nullptr) continue;
        for (const MediaRef& m : mine->media) {
            // `held` is asked only about items the server does not list, and kept items go after
            // the server's. With a on the server, a, b and c stored and only b held, the capture
            // ends up with a and b.
            if (!names_media(c, m.client_uuid) && held(m.client_uuid)) c.media.push_back(m);
        }
    }
    return server;
}

}  // namespace cases::mirror
