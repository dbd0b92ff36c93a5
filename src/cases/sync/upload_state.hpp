#pragma once
// What a copy of a case kept away from the store (a backup) says of the version it carries and the
// cloud, so that whoever reads the copy back can tell this computer's later version from an older
// one:
//   - whether the version waited to upload when the copy was made: a payload of it queued, a save
//     holding it, an upload of it that got no answer, or media of it waiting for their upload;
//   - which of its media waited (the others had reached the cloud);
//   - the version the cloud held as this computer last knew it (cloud_marks.hpp), which a restored
//     version that waited may be sent over: the cloud then still holds what this computer last
//     delivered, not a version saved elsewhere since;
//   - whether an upload of it got no answer, with the marks of the versions those uploads
//     carried: the cloud may hold one of them too, stored late, under an id this computer never
//     learnt.
// A copy without it (every backup of earlier releases) says the version was delivered.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/model/case_detail.hpp"
#include "cases/sync/version_mark.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace cases::sync {

struct UploadState {
    bool waited = false;
    std::vector<std::string> media;           // media client uuids, each once
    std::optional<VersionMark> delivered;     // none: not known
    // An upload got no answer: the fields marks of the versions it carried (none known: empty).
    std::optional<std::vector<std::string>> unanswered;

    friend bool operator==(const UploadState&, const UploadState&) = default;

    // Whether `copy` shows a version this computer made: the one last known in the cloud, or one an
    // upload without an answer carried.
    [[nodiscard]] bool made_here(const CaseDetail& copy) const;

    // {"waited":true,"media":[…],"delivered":{…},"unanswered":[…]}, the last two only when known.
    void write(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
    // Members it does not know are skipped.
    [[nodiscard]] static util::Result<UploadState> from_value(const util::json::Value& v);
    [[nodiscard]] static util::Result<UploadState> from_json(std::string_view text);
};

}  // namespace cases::sync
