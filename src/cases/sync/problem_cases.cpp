/*
 * Joins what the mirror files under a problem with where its cases stand, giving for each local
 * problem id its vehicle, its plate and two flags. The mirror is read first and closed; then one
 * case_reach call answers for the cases of all the problems together. A failure at either step
 * fails the whole call, so a caller can tell it from a problem that has no cases.
 */
#include "cases/sync/problem_cases.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_reach.hpp"

namespace cases::sync {
namespace {

struct FiledProblem {
    std::string vehicle_id;
    std::optional<std::string> plate;
    std::vector<std::string> cases;  // client uuids
};

// The mirror's rows of each problem: its vehicle (the first row's) and every case filed under it.
util::Result<std::map<std::string, FiledProblem>> filed_problems(mirror::MirrorConnection& c,
                                                                 const std::set<std::string>& local_ids) {
    // The problem's row is the local one, or its server twin once a stored detail folded it.
    auto st = QRV_TRY(mirror::Statement::prepare(
        c, "SELECT p.vehicle_external_id, v.plate, d.client_uuid FROM problems p LEFT JOIN diagnostics d ON"
           " d.problem_external_id = p.external_id AND d.client_uuid IS NOT NULL LEFT JOIN vehicles v"
           " ON v.external_id = p.vehicle_external_id WHERE p.client_uuid = ?1"));
    // With an empty uuid this yields the bare prefix, so "local-p-7f" binds "7f" below. An id that
    // is only the prefix, or lacks it, is skipped and gets no row.
    const std::string prefix = mirror::local_problem_id("");
    std::map<std::string, FiledProblem> out;
    for (const std::string& local : local_ids) {
        if (!local.starts_with(prefix) || local.size() == prefix.size()) continue;
        st.reset();
        st.bind(1, std::string_view(local).substr(prefix.size()));
        std::optional<FiledProblem> filed;
        while (QRV_TRY(st.step())) {
            // The left joins give a problem without cases one row with a null uuid, so it still
            // counts as filed, with its vehicle and an empty case list.
            if (!filed) filed = FiledProblem{QRV_TRY(st.text(0)), QRV_TRY(st.opt_text(1)), {}};
            if (auto uuid = QRV_TRY(st.opt_text(2))) filed->cases.push_back(std::move(*uuid));
        }
        if (filed) out.emplace(local, std::move(*filed));
    }
    return out;
}

}  // namespace

bool waits_for_server_id(const std::string& problem_id) { return problem_id.starts_with("local-"); }

util::Result<std::map<std::string, LocalProblemCases>> local_problem_cases(const std::set<std::string>& local_problem_ids) {
    std::map<std::string, LocalProblemCases> out;
    // An id the mirror has no row for keeps this default entry, both flags false, and the drain
    // then drops its edits.
    for (const std::string& id : local_problem_ids) out[id];
    if (local_problem_ids.empty()) return out;
    const auto env = cloud_env();
    if (!env->open_mirror) return util::fail("no mirror");
    auto db = env->open_mirror();
    if (!db) return util::fail("the mirror did not open");
    auto filed = QRV_TRY(filed_problems(*db, local_problem_ids));
    db.reset();

    std::unordered_set<std::string> all_cases;
    for (const auto& [local, f] : filed) all_cases.insert(f.cases.begin(), f.cases.end());
    const std::optional<CaseReach> reach = case_reach(all_cases);
    if (!reach) return util::fail("the case outbox could not be listed");
    for (auto& [local, f] : filed) {
        LocalProblemCases& p = out[local];
        p.vehicle_id = std::move(f.vehicle_id);
        p.plate = std::move(f.plate);
        // The flags are independent: with one case delivered and another queued, both are true.
        p.on_its_way = std::ranges::any_of(f.cases, [&](const std::string& c) { return reach->on_its_way.contains(c); });
        p.delivered = std::ranges::any_of(f.cases, [&](const std::string& c) { return reach->delivered.contains(c); });
    }
    return out;
}

}  // namespace cases::sync
