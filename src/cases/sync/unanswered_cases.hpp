#pragma once
// The cases whose upload went out and got no answer that says what the cloud did with it:
// "cases-unanswered", one sealed record per case ("<record_file_id of the uuid>.json"), written
// through a temporary, flushed to disk and renamed. A POST that ran out of time, a connection
// that dropped after the request went out, a 5xx answer or an acknowledgement that cannot be
// read leave one: the cloud may hold the case, and this record is then the only sign of it once
// a deletion removed the queued record. It survives the end of the process that sent the POST,
// where the in-flight mark (case_in_flight.hpp) does not. The case drain writes it when such a
// failure is seen, before it lets the case's in-flight mark go; the cases of a pass cut off by
// the end of its process are recorded the same way from the pass's own record
// (unanswered_batch.hpp).
//
// A service that stalls keeps a request for a while and may store the case after the client
// gave up, and a later POST of the case (a retry) may be answered before that. The record thus
// keeps the time its last unanswered POST was given up ("sentAtMs", milliseconds since 1970 by
// the wall clock, as it must outlive the process), and stands until the cloud can no longer store
// a copy from it: that time plus unanswered_bound(). An answer to a later POST does not end it before
// then. A record without a time (written by the release before this one, or made from the record
// of a pass that was cut off) says "sent, no answer, time unknown": the first look at it stamps
// it with the time of that look, which comes after the POST left.
//
// A later POST of the case answered while the record stands may be overwritten in the cloud by
// the earlier one stored late, which would leave the cloud with an older version than the user's
// last save. The record then notes that a later version was delivered ("deliveredSince": true);
// once the bound has passed, the case is queued once more in its newest version, as the mirror
// holds it (unanswered_resend.hpp), and only then does the record go. A record without the note
// (also every record of the release before this one) knows of no such delivery.
//
// A stored late copy is told apart from a later save made elsewhere by what the cloud shows of it
// (version_mark.hpp): the record keeps the mark of each version its unanswered POSTs carried, with
// the drawings of the captures each carried, and a version goes again only while the cloud still
// holds one of them (unanswered_gate.hpp). The fields marks stay in "sentMarks", as the release
// before wrote and reads them; the drawings come beside them in "sentVersions". A mark without
// drawings (every record of the release before, or one it wrote again) tells its version by the
// fields alone. The record keeps the capture times the case's POSTs carried too, so that the
// resend carries them again rather than emptying them.
//
// The record keeps the plates the case was sent with and its problem's client uuid: the cloud
// files a case under the vehicle with its plate and names it there by its client uuid, so a
// deletion that finds the case neither queued, in flight nor delivered asks that vehicle's
// detail (cloud_case_lookup.hpp), and the problem leads to the vehicle the mirror files it under.
// Only the window that drains the outboxes writes and removes records.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cases/sync/case_payload.hpp"
#include "cases/sync/version_mark.hpp"
#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kUnansweredDir = "cases-unanswered";

// How long after a POST was given up the cloud may still store the case. Stalls of the service
// were seen to last up to 40 s, and the proxies commonly put in front of such services give up
// on a request after 60 to 100 s; two and a half minutes is past both. A POST is given up at the
// latest at the client's limit (15 s) after it left, and a deletion asks again a second after the
// bound: at most 2 min 46 s after the POST left.
inline constexpr std::chrono::milliseconds kUnansweredBound{150'000};

[[nodiscard]] std::chrono::milliseconds unanswered_bound();
// Tests: another bound (kUnansweredBound restores it).
void set_unanswered_bound(std::chrono::milliseconds bound);

using WallClock = std::chrono::system_clock;

// The capture times a POST carried, by capture client uuid (none for a capture it carried without
// one).
using CaptureTimes = std::map<std::string, std::optional<std::string>>;

// What the record keeps of one POST of the case.
struct SentVersion {
    std::optional<std::string> plate;
    std::optional<std::string> problem_client_uuid;
    std::optional<std::string> mark;  // version_mark.hpp; none: not known
    std::optional<DrawingMarks> drawings;  // of the captures it carried; none: not known
    std::optional<CaptureTimes> capture_times;  // none: not known
    std::optional<std::string> captured_at;     // the case's own

    [[nodiscard]] static SentVersion of(const CasePayload& payload);
};

struct UnansweredCase {
    std::string case_client_uuid;
    // As sent, each once; nullopt for a POST of the case without a plate.
    std::vector<std::optional<std::string>> plates;
    // The client uuid of the case's problem as sent; none when no POST named one (or the record
    // is older than the field).
    std::optional<std::string> problem_client_uuid;
    // When its last unanswered POST was given up, in milliseconds since 1970; none: time unknown.
    std::optional<int64_t> sent_at_ms;
    // A later POST of the case was answered while an unanswered one could still be stored: once
    // none can, the case goes again in its newest version.
    bool delivered_since = false;
    // With the note: the plate the last such POST carried, and the plate of the vehicle the mirror
    // filed the case under when it was answered. A save that corrects the plate leaves the case
    // filed under its earlier vehicle here, while a vehicle edit changes that vehicle's row: the
    // case goes again with the plate it was delivered with unless its vehicle's plate changed
    // since. None: not known (the vehicle's plate as the mirror holds it is sent).
    std::optional<std::string> delivered_plate;
    std::optional<std::string> filed_plate;
    // The marks of the versions its unanswered POSTs carried (version_mark.hpp), the latest last,
    // at most kMaxSentMarks; empty for a record older than the field or one a listing without
    // them made: the cloud's copy then cannot be told apart.
    std::vector<std::string> sent_marks;
    // The same versions with the drawings they carried, the latest last, at most kMaxSentMarks;
    // a mark of sent_marks that none of them has was kept without its drawings.
    std::vector<VersionMark> sent_versions;
    // The capture times its POSTs carried, unanswered or answered while the record stood, the
    // latest POST's for each capture; none for a record older than the field (not known).
    std::optional<CaptureTimes> capture_times;
    // The case's own time as the last answered POST carried it.
    std::optional<std::string> delivered_captured_at;

    static constexpr size_t kMaxSentMarks = 8;

    // Until when the cloud may store a copy from these POSTs; the record must have its time.
    [[nodiscard]] WallClock::time_point storable_until() const;
    [[nodiscard]] bool storable_at(WallClock::time_point now) const { return now < storable_until(); }

    [[nodiscard]] std::string to_json() const;
    [[nodiscard]] static util::Result<UnansweredCase> from_json(std::string_view text);
};

// The time a record takes when it is written or stamped at `now`.
[[nodiscard]] int64_t unanswered_stamp(WallClock::time_point now = WallClock::now());

// A POST of the payload was given up at `sent_at_ms` and may have been stored: the record made, or
// merged into the one already there (its plate and problem added, the later time kept).
// Errors: no configuration folder, no data key, the write's.
[[nodiscard]] util::Status record_unanswered_post(const CasePayload& payload, int64_t sent_at_ms);

// The same for a case known by what the record keeps of the POST (a pass's listing names that).
[[nodiscard]] util::Status record_unanswered(std::string_view case_client_uuid, const SentVersion& sent,
                                             int64_t sent_at_ms);
// The same for a case known only by the plate and problem it was sent with.
[[nodiscard]] util::Status record_unanswered(std::string_view case_client_uuid, const std::optional<std::string>& plate,
                                             const std::optional<std::string>& problem_client_uuid, int64_t sent_at_ms);

// The record of the case; nullopt when there is none. One without a time, or with a time further
// ahead than the bound (the clock was set back), is stamped now and written back. An error when
// one is there that cannot be read, or opened with the data key loaded now.
[[nodiscard]] util::Result<std::optional<UnansweredCase>> unanswered_case(std::string_view case_client_uuid);

// Whether the case has a record now, looked at by its file's name (one that does not read counts:
// it is still a sign that the cloud may hold an older copy).
[[nodiscard]] bool unanswered_record_stands(std::string_view case_client_uuid);

// The file ids (record_file_id) of the cases that have a record now; empty when the folder
// cannot be read.
[[nodiscard]] std::unordered_set<std::string> unanswered_record_ids();

// A case whose POST was answered: the plate it carried, and the plate of the vehicle the mirror
// files it under now.
struct AnsweredCase {
    std::string case_client_uuid;
    std::optional<std::string> plate;
    std::optional<std::string> filed_plate;
    // The capture times and the case's own time the answered POST carried.
    CaptureTimes capture_times;
    std::optional<std::string> captured_at;
};

// Some of these cases were answered and their ids are on record: each record goes unless an
// earlier POST may still be stored from it (one without a time is stamped and stays); one that
// stays notes the delivery (delivered_since, with its plates and the times it carried). The
// records that stay, as they stand now.
[[nodiscard]] std::vector<UnansweredCase> settle_answered_cases(const std::vector<AnsweredCase>& answered);

// Every record that reads under the key loaded now; records that do not open are left out.
[[nodiscard]] std::vector<UnansweredCase> unanswered_records();

// The deletion of the case is settled: its record goes. Errors are ignored.
void forget_unanswered_case(std::string_view case_client_uuid);

// The record goes unless it changed since `seen` was read (a POST given up or answered since
// wrote it again). Whether it is gone. Errors: the folder's.
[[nodiscard]] util::Result<bool> forget_unanswered_case_as_read(const UnansweredCase& seen);

// The start's sweep of the folder `dir`: records without a time are stamped, and those of cases
// delivered since (the delivered-cases map names them) go once the cloud can no longer store a
// copy from them, unless a later version was delivered while they stood (that case is sent again
// first). A record of a case that is not delivered stays: it is the only sign that the cloud may
// hold the case. A record that does not open under the data key loaded now is dropped with a log
// line (none is while no key is loaded). Errors are ignored.
void sweep_unanswered_records(const std::filesystem::path& dir);

}  // namespace cases::sync
