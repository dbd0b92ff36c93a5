#pragma once
// The problem outbox "cases-problem-outbox": one sealed ProblemOp per problem and kind
// ("s-<cleaned id>.json" for a status change, "l-<cleaned id>.json" for a new label), and the
// requests that send them; problem_drain.hpp drains it. A later change of the same kind
// replaces the queued one.
//
// A change of a problem the server has not named yet is queued under the problem's local id
// ("local-p-…"): the server gives a problem its id only in a vehicle's detail, so the record
// waits until such a detail names the problem and the record moves to the server id
// (requeue_under_server_ids). The drain asks for that detail itself once the cloud has a case
// of the problem; the browser's vehicle detail does the same. The record's form is the same
// either way.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "cases/api/sync_error.hpp"
#include "util/result.hpp"

namespace cases::sync {

struct ProblemStatusOp {
    std::string problem_external_id;
    std::string status;  // "open", "resolved"
    std::string notes;
    // The status a backup brought (mirror/status_origin.hpp), queued for a problem the cloud
    // answered it did not hold: it goes only to a problem that no one gave notes since. A record
    // without the member is a change the user made.
    bool restored = false;

    friend bool operator==(const ProblemStatusOp&, const ProblemStatusOp&) = default;
};

struct ProblemLabelOp {
    std::string problem_external_id;
    std::string label;

    friend bool operator==(const ProblemLabelOp&, const ProblemLabelOp&) = default;
};

struct ProblemOp {
    std::variant<ProblemStatusOp, ProblemLabelOp> op;

    friend bool operator==(const ProblemOp&, const ProblemOp&) = default;

    [[nodiscard]] const std::string& problem_external_id() const;
    // 's' or 'l': the first letter of the record's file name.
    [[nodiscard]] char kind_letter() const;

    // Compact, the tag ("status" or "label") first, every member written but `restored`, which
    // is written ("origin":"backup") only when set.
    [[nodiscard]] util::Result<std::string> to_json() const;
    [[nodiscard]] static util::Result<ProblemOp> from_json(std::string_view text);
};

struct ProblemOutboxEntry {
    std::filesystem::path path;
    std::string text;  // the plaintext as read
    ProblemOp op;
};

// Every readable record, those under a local id included.
[[nodiscard]] util::Result<std::vector<ProblemOutboxEntry>> read_problem_outbox(const std::filesystem::path& dir);
// Every readable record's operation, those under a local id included (they wait to go out too).
[[nodiscard]] std::vector<ProblemOp> pending_problem_ops();

// Writes the operation over the problem's file of the same kind (not read first).
[[nodiscard]] util::Status queue_problem_op(const ProblemOp& op);

// Moves every record queued under a local id that `server_ids` maps (local id -> server id) to
// the server id, over a record of the same kind queued there: the local one is the later edit,
// since the browser shows the server id only once the mirror holds the server's row. Under the
// folder's lock, so an edit written meanwhile either moves here or stays for the next call. A
// record that cannot be moved stays where it is. A record `in_effect` says the cloud already
// holds (asked with the server id in place) is removed instead: sending it would change nothing
// the cloud holds, or wipe what it holds beside it. Whether any moved or was removed.
[[nodiscard]] bool requeue_under_server_ids(const std::map<std::string, std::string>& server_ids,
                                            const std::function<bool(const ProblemOp&)>& in_effect = {});

// POST "/cases/problems/{id}/label" {"label"} and "/cases/problems/{id}/status" {"notes","status"}.
[[nodiscard]] api::SyncResult<void> post_problem_label(const std::string& problem_external_id, const std::string& label);
[[nodiscard]] api::SyncResult<void> post_problem_status(const std::string& problem_external_id,
                                                        const std::string& status, const std::string& notes);

}  // namespace cases::sync
