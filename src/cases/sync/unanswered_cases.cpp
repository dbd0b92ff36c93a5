#include "cases/sync/unanswered_cases.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>

#include "cases/cloud_env.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/version_mark.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

namespace json = util::json;
namespace fs = std::filesystem;

// A record names one case, its problem, a few plates, the marks of a few versions and the times
// of the case's captures.
constexpr uint64_t kMaxRecordBytes = 256 * 1024;

std::atomic<int64_t> g_bound_ms{kUnansweredBound.count()};

// Later times than this (the year 2200) are not counted from: the clock's range ends soon after.
constexpr int64_t kLatestStamp = 7'258'118'400'000;

util::Result<fs::path> record_in(const fs::path& dir, std::string_view case_client_uuid) {
    if (case_client_uuid.empty()) return util::fail("empty case id");
    return dir / (record_file_id(case_client_uuid) + ".json");
}

util::Result<fs::path> record_path(std::string_view case_client_uuid) {
    return record_in(QRV_TRY(outbox_dir(kUnansweredDir)), case_client_uuid);
}

// Whether the file is there; an error only when that cannot be told.
util::Result<bool> file_exists(const fs::path& file) {
    std::error_code ec;
    const bool there = fs::exists(file, ec);
    if (ec) return util::fail("{}: {}", file.string(), ec.message());
    return there;
}

util::Result<UnansweredCase> read_record(const fs::path& file) {
    auto text = open_sealed_file(file, kMaxRecordBytes);
    if (!text) return util::fail("{}: does not open with the data key", file.string());
    return util::context(UnansweredCase::from_json(*text), file.string());
}

util::Status write_record(const fs::path& file, const UnansweredCase& record) {
    std::string text = record.to_json();
    // A record must open within kMaxRecordBytes, here and in the release before: the drawings of
    // the oldest versions go first, which then are told apart by their fields.
    constexpr size_t kRoom = kMaxRecordBytes - 4096;
    if (text.size() > kRoom && !record.sent_versions.empty()) {
        UnansweredCase trimmed = record;
        while (text.size() > kRoom && !trimmed.sent_versions.empty()) {
            trimmed.sent_versions.erase(trimmed.sent_versions.begin());
            text = trimmed.to_json();
        }
    }
    return write_atomic(file, QRV_TRY(seal_case_metadata(text)));
}

// A time that can be counted from now: there, and not further ahead than the bound (a clock set
// back since would keep the record for as long as it went back).
bool has_usable_time(const UnansweredCase& c, WallClock::time_point now) {
    if (!c.sent_at_ms || *c.sent_at_ms > kLatestStamp) return false;
    return *c.sent_at_ms <= unanswered_stamp(now) + unanswered_bound().count();
}

// The record in `file` with a usable time, stamped now and written back when it had none.
// Under the folder's lock.
util::Result<UnansweredCase> read_with_time(const fs::path& file) {
    UnansweredCase c = QRV_TRY(read_record(file));
    const auto now = WallClock::now();
    if (has_usable_time(c, now)) return c;
    c.sent_at_ms = unanswered_stamp(now);
    // A stamp that is not written is taken again at the next look, a little later: still after
    // the POST left.
    if (auto written = write_record(file, c); !written) {
        util::logger("cases::sync").warn("record of unanswered case {} not stamped: {}", c.case_client_uuid,
                                         written.error());
    }
    return c;
}

void optional_member(std::string& out, std::string_view key, const std::optional<std::string>& text) {
    out += ',';
    json::write_string(out, key);
    out += ':';
    if (text) json::write_string(out, *text);
    else out += "null";
}

// The later POST's times over the earlier ones'.
void merge_times(std::optional<CaptureTimes>& into, const std::optional<CaptureTimes>& later) {
    if (!later) return;
    if (!into) into.emplace();
    for (const auto& [capture, time] : *later) (*into)[capture] = time;
}

// The latest last, each once, at most kMaxSentMarks.
template <class Mark>
void add_mark(std::vector<Mark>& marks, const Mark& mark) {
    std::erase(marks, mark);
    marks.push_back(mark);
    if (marks.size() > UnansweredCase::kMaxSentMarks) marks.erase(marks.begin());
}

void remove_locked(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace

std::chrono::milliseconds unanswered_bound() { return std::chrono::milliseconds(g_bound_ms.load()); }

void set_unanswered_bound(std::chrono::milliseconds bound) { g_bound_ms.store(bound.count()); }

WallClock::time_point UnansweredCase::storable_until() const {
    // Without a time (not stamped yet) a copy may come at any time.
    if (!sent_at_ms || *sent_at_ms > kLatestStamp) return WallClock::time_point::max();
    return WallClock::time_point(std::chrono::milliseconds(*sent_at_ms)) + unanswered_bound();
}

int64_t unanswered_stamp(WallClock::time_point now) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

std::string UnansweredCase::to_json() const {
    std::string out = "{\"clientUuid\":";
    json::write_string(out, case_client_uuid);
    out += ",\"plates\":[";
    for (size_t i = 0; i < plates.size(); ++i) {
        if (i > 0) out += ',';
        if (plates[i]) json::write_string(out, *plates[i]);
        else out += "null";
    }
    out += ']';
    if (problem_client_uuid) {
        out += ",\"problem\":";
        json::write_string(out, *problem_client_uuid);
    }
    if (sent_at_ms) out += ",\"sentAtMs\":" + std::to_string(*sent_at_ms);
    if (delivered_since) out += ",\"deliveredSince\":true";
    if (delivered_plate) {
        out += ",\"deliveredPlate\":";
        json::write_string(out, *delivered_plate);
    }
    if (filed_plate) {
        out += ",\"filedPlate\":";
        json::write_string(out, *filed_plate);
    }
    if (!sent_marks.empty()) {
        out += ",\"sentMarks\":[";
        for (size_t i = 0; i < sent_marks.size(); ++i) {
            if (i > 0) out += ',';
            json::write_string(out, sent_marks[i]);
        }
        out += ']';
    }
    if (!sent_versions.empty()) {
        out += ",\"sentVersions\":[";
        for (size_t i = 0; i < sent_versions.size(); ++i) {
            if (i > 0) out += ',';
            sent_versions[i].write(out);
        }
        out += ']';
    }
    if (capture_times) {
        out += ",\"captureTimes\":{";
        bool first = true;
        for (const auto& [capture, time] : *capture_times) {
            if (!first) out += ',';
            first = false;
            json::write_string(out, capture);
            out += ':';
            if (time) json::write_string(out, *time);
            else out += "null";
        }
        out += '}';
    }
    if (delivered_captured_at) optional_member(out, "deliveredCapturedAt", delivered_captured_at);
    out += '}';
    return out;
}

SentVersion SentVersion::of(const CasePayload& payload) {
    SentVersion v;
    v.plate = payload.plate;
    if (payload.problem) v.problem_client_uuid = payload.problem->client_uuid;
    v.mark = version_mark(payload);
    v.drawings = drawing_marks(payload);
    v.capture_times.emplace();
    for (const CapturePayload& c : payload.captures) (*v.capture_times)[c.client_uuid] = c.captured_at;
    v.captured_at = payload.captured_at;
    return v;
}

util::Result<UnansweredCase> UnansweredCase::from_json(std::string_view text) {
    const json::Value v = QRV_TRY(json::parse_strict(text, 4));
    if (v.kind != json::Kind::Object) return util::fail("not a JSON object {}", v.where());
    UnansweredCase c;
    const json::Value* uuid = v.find("clientUuid");
    if (uuid == nullptr) return util::fail("missing field `clientUuid`");
    c.case_client_uuid = QRV_TRY_CTX(json::as_string(*uuid), "`clientUuid`");
    const json::Value* plates = v.find("plates");
    if (plates == nullptr || plates->kind != json::Kind::Array) return util::fail("`plates` is not an array");
    for (const json::Value& p : plates->items) {
        if (p.is_null()) c.plates.emplace_back();
        else c.plates.emplace_back(QRV_TRY_CTX(json::as_string(p), "`plates`"));
    }
    if (const json::Value* problem = v.find("problem"); problem != nullptr && !problem->is_null()) {
        c.problem_client_uuid = QRV_TRY_CTX(json::as_string(*problem), "`problem`");
    }
    if (const json::Value* sent = v.find("sentAtMs"); sent != nullptr && !sent->is_null()) {
        c.sent_at_ms = QRV_TRY_CTX(json::as_int(*sent, 0, std::numeric_limits<int64_t>::max()), "`sentAtMs`");
    }
    if (const json::Value* since = v.find("deliveredSince"); since != nullptr && !since->is_null()) {
        c.delivered_since = QRV_TRY_CTX(json::as_bool(*since), "`deliveredSince`");
    }
    if (const json::Value* plate = v.find("deliveredPlate"); plate != nullptr && !plate->is_null()) {
        c.delivered_plate = QRV_TRY_CTX(json::as_string(*plate), "`deliveredPlate`");
    }
    if (const json::Value* plate = v.find("filedPlate"); plate != nullptr && !plate->is_null()) {
        c.filed_plate = QRV_TRY_CTX(json::as_string(*plate), "`filedPlate`");
    }
    if (const json::Value* marks = v.find("sentMarks"); marks != nullptr && !marks->is_null()) {
        if (marks->kind != json::Kind::Array) return util::fail("`sentMarks` is not an array");
        for (const json::Value& m : marks->items) c.sent_marks.push_back(QRV_TRY_CTX(json::as_string(m), "`sentMarks`"));
    }
    if (const json::Value* versions = v.find("sentVersions"); versions != nullptr && !versions->is_null()) {
        if (versions->kind != json::Kind::Array) return util::fail("`sentVersions` is not an array");
        for (const json::Value& m : versions->items) {
            c.sent_versions.push_back(QRV_TRY_CTX(VersionMark::from_value(m), "`sentVersions`"));
        }
    }
    if (const json::Value* times = v.find("captureTimes"); times != nullptr && !times->is_null()) {
        if (times->kind != json::Kind::Object) return util::fail("`captureTimes` is not an object");
        c.capture_times.emplace();
        for (const auto& [capture, time] : times->members) {
            if (time.is_null()) (*c.capture_times)[capture] = std::nullopt;
            else (*c.capture_times)[capture] = QRV_TRY_CTX(json::as_string(time), "`captureTimes`");
        }
    }
    if (const json::Value* at = v.find("deliveredCapturedAt"); at != nullptr && !at->is_null()) {
        c.delivered_captured_at = QRV_TRY_CTX(json::as_string(*at), "`deliveredCapturedAt`");
    }
    return c;
}

util::Status record_unanswered(std::string_view case_client_uuid, const SentVersion& sent, int64_t sent_at_ms) {
    const fs::path file = QRV_TRY(record_path(case_client_uuid));
    std::lock_guard lock(folder_lock(file.parent_path()));
    UnansweredCase record{std::string(case_client_uuid), {}, sent.problem_client_uuid, sent_at_ms};
    if (QRV_TRY(file_exists(file))) {
        // A record that no longer reads is replaced: this POST is unanswered as well.
        if (auto earlier = read_record(file)) {
            record.plates = std::move(earlier->plates);
            if (!record.problem_client_uuid) record.problem_client_uuid = std::move(earlier->problem_client_uuid);
            if (earlier->sent_at_ms) record.sent_at_ms = std::max(sent_at_ms, *earlier->sent_at_ms);
            // The version delivered meanwhile may still be overwritten by the earlier POST, or by
            // this one.
            record.delivered_since = earlier->delivered_since;
            record.delivered_plate = std::move(earlier->delivered_plate);
            record.filed_plate = std::move(earlier->filed_plate);
            record.sent_marks = std::move(earlier->sent_marks);
            record.sent_versions = std::move(earlier->sent_versions);
            record.capture_times = std::move(earlier->capture_times);
            record.delivered_captured_at = std::move(earlier->delivered_captured_at);
        }
    }
    if (std::ranges::find(record.plates, sent.plate) == record.plates.end()) record.plates.push_back(sent.plate);
    if (sent.mark) {
        add_mark(record.sent_marks, *sent.mark);
        if (sent.drawings) add_mark(record.sent_versions, VersionMark{*sent.mark, *sent.drawings});
    }
    merge_times(record.capture_times, sent.capture_times);
    return write_record(file, record);
}

util::Status record_unanswered(std::string_view case_client_uuid, const std::optional<std::string>& plate,
                               const std::optional<std::string>& problem_client_uuid, int64_t sent_at_ms) {
    return record_unanswered(case_client_uuid, SentVersion{.plate = plate, .problem_client_uuid = problem_client_uuid},
                             sent_at_ms);
}

util::Status record_unanswered_post(const CasePayload& payload, int64_t sent_at_ms) {
    return record_unanswered(payload.client_uuid, SentVersion::of(payload), sent_at_ms);
}

util::Result<std::optional<UnansweredCase>> unanswered_case(std::string_view case_client_uuid) {
    const fs::path file = QRV_TRY(record_path(case_client_uuid));
    std::lock_guard lock(folder_lock(file.parent_path()));
    if (!QRV_TRY(file_exists(file))) return std::optional<UnansweredCase>();
    return std::optional<UnansweredCase>(QRV_TRY(read_with_time(file)));
}

bool unanswered_record_stands(std::string_view case_client_uuid) {
    auto file = record_path(case_client_uuid);
    if (!file) return false;
    std::error_code ec;
    return fs::exists(*file, ec);
}

std::unordered_set<std::string> unanswered_record_ids() {
    std::unordered_set<std::string> out;
    auto dir = outbox_dir(kUnansweredDir);
    if (!dir) return out;
    std::error_code ec;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_record_name(it->path())) out.insert(it->path().stem().string());
    }
    return out;
}

std::vector<UnansweredCase> settle_answered_cases(const std::vector<AnsweredCase>& answered) {
    std::vector<UnansweredCase> stay;
    if (answered.empty()) return stay;
    auto dir = outbox_dir(kUnansweredDir);
    if (!dir) return stay;
    std::lock_guard lock(folder_lock(*dir));
    const auto now = WallClock::now();
    for (const AnsweredCase& a : answered) {
        const std::string& uuid = a.case_client_uuid;
        auto file = record_in(*dir, uuid);
        if (!file) continue;
        // An earlier POST may still make a copy: the record stands until it no longer can. One
        // that does not open is no use to a deletion any more than the answered case's id is.
        auto record = read_with_time(*file);
        if (!record || !record->storable_at(now)) {
            remove_locked(*file);
            continue;
        }
        // That copy would replace the version just delivered: the record says so, so that the
        // case goes again once no copy can come any more. A note that is not written is taken
        // again by the case's next delivery; this one's version may then stay behind an older
        // copy, which the log tells.
        std::optional<CaptureTimes> times = record->capture_times;
        merge_times(times, std::optional<CaptureTimes>(a.capture_times));
        if (!record->delivered_since || record->delivered_plate != a.plate || record->filed_plate != a.filed_plate ||
            times != record->capture_times || record->delivered_captured_at != a.captured_at) {
            record->delivered_since = true;
            record->delivered_plate = a.plate;
            record->filed_plate = a.filed_plate;
            record->capture_times = std::move(times);
            record->delivered_captured_at = a.captured_at;
            if (auto written = write_record(*file, *record); !written) {
                util::logger("cases::sync").warn("delivery of case {} not noted beside its unanswered upload: {}", uuid,
                                                 written.error());
                continue;
            }
        }
        stay.push_back(std::move(*record));
    }
    return stay;
}

std::vector<UnansweredCase> unanswered_records() {
    std::vector<UnansweredCase> out;
    auto dir = outbox_dir(kUnansweredDir);
    if (!dir) return out;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_record_name(it->path())) files.push_back(it->path());
    }
    if (files.empty()) return out;
    std::lock_guard lock(folder_lock(*dir));
    for (const fs::path& file : files) {
        if (auto record = read_with_time(file)) out.push_back(std::move(*record));
    }
    return out;
}

util::Result<bool> forget_unanswered_case_as_read(const UnansweredCase& seen) {
    const fs::path file = QRV_TRY(record_path(seen.case_client_uuid));
    std::lock_guard lock(folder_lock(file.parent_path()));
    if (!QRV_TRY(file_exists(file))) return true;
    auto now = read_record(file);
    if (now && now->to_json() != seen.to_json()) return false;
    remove_locked(file);
    return true;
}

void forget_unanswered_case(std::string_view case_client_uuid) {
    auto dir = outbox_dir(kUnansweredDir);
    if (!dir) return;
    auto file = record_in(*dir, case_client_uuid);
    if (!file) return;
    std::lock_guard lock(folder_lock(*dir));
    remove_locked(*file);
}

void sweep_unanswered_records(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_record_name(it->path())) files.push_back(it->path());
    }
    if (files.empty()) return;
    std::lock_guard lock(folder_lock(dir));
    const auto now = WallClock::now();
    // Without a data key nothing can be told of a record that does not open; under one it is
    // damaged for good (a record sealed under an earlier key goes with that key's folders), and
    // kept it would hold this computer's version over every copy fetched from the cloud for ever.
    const bool key_loaded = data_key_loaded();
    for (const fs::path& file : files) {
        auto record = read_with_time(file);
        if (!record && key_loaded) {
            util::logger("cases::sync").warn("record of an unanswered upload dropped: {}", record.error());
            remove_locked(file);
            continue;
        }
        // A record that notes a later delivery goes once that case was sent again.
        if (!record || record->storable_at(now) || record->delivered_since) continue;
        if (auto id = delivered_external_id(record->case_client_uuid); id && !id->empty()) remove_locked(file);
    }
}

}  // namespace cases::sync
