/*
 * Reads and writes the small JSON records of queued operations, and decides from the server's
 * answer what becomes of a record once it was sent. Serialization errors travel through to the
 * write, so a caller can chain the steps and check one status.
 */
#include "cases/sync/op_records.hpp"

#include "cases/api/failure_marker.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/sync_counts.hpp"
#include "util/json.hpp"

namespace cases::sync {

// Members not in `known` are ignored, and a known one that is absent is simply missing from the
// map, so the caller has to check for those it needs. A known member of another type fails the
// whole read.
util::Result<std::map<std::string, std::string>> read_text_members(std::string_view text,
                                                                   std::initializer_list<std::string_view> known) {
    const auto v = QRV_TRY(util::json::parse_strict(text, 8));
    if (v.kind != util::json::Kind::Object) return util::fail("not a JSON object");
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : v.members) {
        bool wanted = false;
        for (std::string_view k : known) wanted = wanted || k == name;
        if (!wanted) continue;
        if (value.kind != util::json::Kind::String) return util::fail("`{}` is not a string {}", name, value.where());
        out[name] = value.s;
    }
    return out;
}

// Writes no braces; the caller adds them. Pass `first` for the opening member only: a=1 then b=2
// gives "a":"1","b":"2".
void write_member(std::string& out, std::string_view name, std::string_view value, bool first) {
    if (!first) out.push_back(',');
    util::json::write_string(out, name);
    out.push_back(':');
    util::json::write_string(out, value);
}

util::Result<std::filesystem::path> op_record_path(const std::filesystem::path& dir, char kind, std::string_view id) {
    if (id.empty()) return util::fail("empty id");
    // The braces make a string of two characters, so kind 'd' gives "d-", then the file id and
    // ".json".
    return dir / (std::string{kind, '-'} + record_file_id(id) + ".json");
}

util::Status write_op_record(const std::filesystem::path& path, util::Result<std::string> json) {
    if (!json) return util::fail("serialize: {}", json.error());
    return write_sealed_record(path, *json);
}

// True lets the caller go on to the next operation, false tells it to stop. Being done and being
// kept for later can both give true, so the result does not say whether the file is gone.
bool settle_operation(const api::SyncResult<void>& outcome, const std::filesystem::path& file,
                      std::string_view sent_text) {
    using K = api::SyncError::Kind;
    if (outcome) {
        remove_if_unchanged(file, sent_text);
        api::clear_cloud_failure();
        return true;
    }
    const api::SyncError& e = outcome.error();
    switch (e.kind) {
        case K::Rejected:
            set_aside_if_unchanged(file, sent_text);
            sync_counts().rejected_edits.fetch_add(1);
            return true;
        // The record stays and no cloud failure is marked, unlike the network cases below.
        case K::Auth: return false;
        case K::Server:
            // Tested before the general status check, because a 404 settles the operation like a
            // success, while a 409 leaves the file and goes on, and a 503 marks the failure and
            // stops.
            if (e.status == 404) {
                remove_if_unchanged(file, sent_text);
                api::clear_cloud_failure();
                return true;
            }
            if (e.status < 500) return true;  // refused for this operation only: kept, skipped
            api::mark_cloud_failure();
            return false;
        case K::Network:
        case K::RateLimited:
        case K::Malformed: api::mark_cloud_failure(); return false;
    }
    return false;
}

}  // namespace cases::sync
