/*
 * Turns status and label edits of problems into sealed outbox records, reads them back, and posts
 * them to the server. A record's path comes from the edit's kind and problem id, so one problem
 * can have a status record and a label record side by side. An edit queued under a local id is
 * later rewritten under the server id by requeue_under_server_ids, and the drain then sends it
 * through the post functions.
 */
#include "cases/sync/problem_ops.hpp"

#include "cases/api/request.hpp"
#include "cases/sync/op_records.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/utf8.hpp"

namespace cases::sync {
namespace {

// The "origin" of a status change that a backup brought.
constexpr std::string_view kRestoredOrigin = "backup";

// The reply's content is dropped; an error goes back unchanged, because the drain settles the
// record by it.
api::SyncResult<void> post(std::string path, std::string body) {
    api::ApiRequest req;
    req.method = "POST";
    req.path = std::move(path);
    req.json_body = std::move(body);
    auto response = api::sync_call(std::move(req));
    if (!response) return std::unexpected(std::move(response).error());
    return {};
}

}  // namespace

// The reference points into the variant, so it lives no longer than the operation and changes when
// requeueing assigns a new id.
const std::string& ProblemOp::problem_external_id() const {
    return std::visit([](const auto& o) -> const std::string& { return o.problem_external_id; }, op);
}

// The letter is part of the record's path, and start_problem_drain_if_waiting probes for the same
// 's' and 'l', so the two places must change together.
char ProblemOp::kind_letter() const { return std::holds_alternative<ProblemStatusOp>(op) ? 's' : 'l'; }

util::Result<std::string> ProblemOp::to_json() const {
    std::string out = "{";
    if (const auto* s = std::get_if<ProblemStatusOp>(&op)) {
        write_member(out, "op", "status", true);
        write_member(out, "problem_external_id", s->problem_external_id);
        write_member(out, "status", s->status);
        write_member(out, "notes", s->notes);
        // Written only when set: from_json reads a missing or different origin as an edit that was
        // not restored.
        if (s->restored) write_member(out, "origin", kRestoredOrigin);
    } else {
        const auto& l = std::get<ProblemLabelOp>(op);
        write_member(out, "op", "label", true);
        write_member(out, "problem_external_id", l.problem_external_id);
        write_member(out, "label", l.label);
    }
    out.push_back('}');
    // One check over the finished text covers the id, status, notes and label alike.
    if (!util::utf8::is_valid(out)) return util::fail("problem operation text is not valid UTF-8");
    return out;
}

util::Result<ProblemOp> ProblemOp::from_json(std::string_view text) {
    auto m = QRV_TRY(read_text_members(text, {"op", "problem_external_id", "status", "notes", "label", "origin"}));
    if (!m.contains("op")) return util::fail("missing field `op`");
    const std::string tag = m["op"];
    if (tag != "status" && tag != "label") return util::fail("unknown variant `{}`, expected `status` or `label`", tag);
    if (!m.contains("problem_external_id")) return util::fail("missing field `problem_external_id`");
    if (tag == "status") {
        if (!m.contains("status")) return util::fail("missing field `status`");
        const bool restored = m.contains("origin") && m["origin"] == kRestoredOrigin;
        // Notes are optional: indexing the missing member gives an empty string, while a missing
        // status was refused above.
        return ProblemOp{ProblemStatusOp{m["problem_external_id"], m["status"], m["notes"], restored}};
    }
    if (!m.contains("label")) return util::fail("missing field `label`");
    return ProblemOp{ProblemLabelOp{m["problem_external_id"], m["label"]}};
}

util::Result<std::vector<ProblemOutboxEntry>> read_problem_outbox(const std::filesystem::path& dir) {
    auto records = QRV_TRY(read_sealed_folder(dir, kMaxOpRecordBytes));
    std::vector<ProblemOutboxEntry> out;
    for (OpenedRecord& r : records) {
        auto op = ProblemOp::from_json(r.plaintext);
        // A record that does not parse is passed over and its file stays, so it does not hold up
        // the others.
        if (!op) continue;
        // The plaintext is kept beside the parsed operation because the drain hands it back with
        // the path when it settles or drops the record.
        out.push_back({std::move(r.path), std::move(r.plaintext), std::move(*op)});
    }
    return out;
}

std::vector<ProblemOp> pending_problem_ops() {
    std::vector<ProblemOp> out;
    auto dir = problem_outbox_dir();
    if (!dir) return out;
    auto entries = read_problem_outbox(*dir);
    // No folder, a failed read and an empty outbox all look the same to the caller: an empty list.
    if (!entries) return out;
    for (ProblemOutboxEntry& e : *entries) out.push_back(std::move(e.op));
    return out;
}

util::Status queue_problem_op(const ProblemOp& op) {
    const auto dir = QRV_TRY(problem_outbox_dir());
    const auto path = QRV_TRY(op_record_path(dir, op.kind_letter(), op.problem_external_id()));
    return write_op_record(path, op.to_json());
}

bool requeue_under_server_ids(const std::map<std::string, std::string>& server_ids,
                              const std::function<bool(const ProblemOp&)>& in_effect) {
    if (server_ids.empty()) return false;
    const auto dir = problem_outbox_dir();
    if (!dir) return false;
    // Held from the read to the last removal, so that no other holder of this lock changes a
    // record between its being read and its being removed.
    std::lock_guard lock(folder_lock(*dir));
    auto entries = read_problem_outbox(*dir);
    if (!entries) return false;
    bool moved = false;
    for (ProblemOutboxEntry& e : *entries) {
        const auto server = server_ids.find(e.op.problem_external_id());
        if (server == server_ids.end()) continue;
        // Only the copy in memory changes here. With "local-p-7f" mapped to "42", a label edit is
        // written at the path for 'l' and "42", and then the file under "local-p-7f" goes.
        std::visit([&](auto& o) { o.problem_external_id = server->second; }, e.op.op);
        // Asked after the id was replaced, so the callback sees the server id. An edit already in
        // effect is removed without a new record.
        if (in_effect && in_effect(e.op)) {
            std::error_code ec;
            std::filesystem::remove(e.path, ec);
            moved = moved || !ec;
            continue;
        }
        const auto path = op_record_path(*dir, e.op.kind_letter(), server->second);
        const auto json = e.op.to_json();
        // On a failure here or in the write below, the old record stays under its local id for a
        // later call.
        if (!path || !json) continue;
        const auto sealed = seal_case_metadata(*json);
        if (!sealed || !write_atomic(*path, *sealed)) continue;
        std::error_code ec;
        // The old file goes only after the new one is written, so a stop in between leaves two
        // records rather than none. The move counts even when this removal fails.
        std::filesystem::remove(e.path, ec);
        moved = true;
    }
    return moved;
}

api::SyncResult<void> post_problem_label(const std::string& problem_external_id, const std::string& label) {
    std::string body = "{";
    write_member(body, "label", label, true);
    body.push_back('}');
    return post("/cases/problems/" + api::seg(problem_external_id) + "/label", std::move(body));
}

// The restored mark is not a parameter, so the server is sent only the status and the notes, the
// latter even when empty.
api::SyncResult<void> post_problem_status(const std::string& problem_external_id, const std::string& status,
                                          const std::string& notes) {
    std::string body = "{";
    write_member(body, "notes", notes, true);
    write_member(body, "status", status);
    body.push_back('}');
    return post("/cases/problems/" + api::seg(problem_external_id) + "/status", std::move(body));
}

}  // namespace cases::sync
