#pragma once
// How each writer of a case record changes the stored record. A job works from the copy of the
// open case it took when it started; writing that copy back whole would undo what other jobs of
// the same case stored meanwhile (a clip, a screenshot, a dropped background). Each function
// here applies one writer's own change to the stored record instead; with nothing stored, the
// writer's copy is the record. Pure functions, applied by change_case_detail (case_details.hpp).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cases/model/case_detail.hpp"
#include "cases/model/case_fields.hpp"

namespace cases::mirror {

// A save of the case from a window's copy `saved`: of the case's own fields only those the user
// changed in this save (`fields`) from `saved`, every other field, the server id and the other
// captures as stored; and the capture `capture_uuid` the save made, taken from `saved`. When the
// stored case already lists that capture (another writer copied it from the open case first), its
// drawing is the save's and its media are those both name: an item the save could not store, or
// one another writer dropped, stays out. With nothing stored, `saved` is the record.
[[nodiscard]] CaseDetail apply_saved_case(std::optional<CaseDetail> stored, const CaseDetail& saved, CaseFields fields,
                                          const std::optional<std::string>& capture_uuid);

// A media item now stored: listed in the capture `capture_uuid` (an entry of the same media id
// replaced, else appended). A capture the stored case lacks is taken from `snapshot`.
[[nodiscard]] CaseDetail apply_media_added(std::optional<CaseDetail> stored, const CaseDetail& snapshot,
                                           std::string_view capture_uuid, const MediaRef& media);

// A media item that will never exist: dropped from every capture. A capture `capture_uuid` the
// stored case lacks is taken from `snapshot` first.
[[nodiscard]] CaseDetail apply_media_dropped(std::optional<CaseDetail> stored, const CaseDetail& snapshot,
                                             std::string_view capture_uuid, std::string_view media_id);

// A deletion from the capture strip: the capture `capture_uuid` (none when a clip is deleted)
// leaves the stored case, and every media id in `media_ids` leaves every capture; the rest stays
// as stored. With nothing stored, `snapshot` (the open case after the deletion) is the record.
[[nodiscard]] CaseDetail apply_strip_delete(std::optional<CaseDetail> stored, const CaseDetail& snapshot,
                                            const std::optional<std::string>& capture_uuid,
                                            std::span<const std::string> media_ids);

// The server's copy of a case as stored over the local record `stored`: each capture both list
// keeps the media the stored record names for it that the server does not list and that
// `held` says this computer still holds (a picture the cloud refused for lack of room, one not
// sent yet). The capture list and every other field are the server's.
[[nodiscard]] CaseDetail keep_held_media(CaseDetail server, const std::optional<CaseDetail>& stored,
                                         const std::function<bool(std::string_view media_id)>& held);

}  // namespace cases::mirror
