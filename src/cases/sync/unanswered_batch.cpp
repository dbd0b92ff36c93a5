/*
 * Keeps a sealed list on disk of the cases a pass is about to POST, so that a process that dies
 * midway still leaves word of them. UnansweredBatch writes the list and replaces it batch by batch
 * under one file name, which stands in a process-wide set of live names until the batch object
 * lets go of it. The adopting side scans the folder, passes over live names, and turns each
 * undelivered case of a leftover list into a record through record_unanswered. The JSON writer and
 * reader here must agree on their keys, as a list may be read by a later process.
 */
#include "cases/sync/unanswered_batch.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/version_mark.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;
namespace json = util::json;

// A listing names kUnansweredBatch cases: their plates, ids, times and the marks of the drawings
// they carry.
constexpr uint64_t kMaxListingBytes = 16 << 20;

struct Listed {
    std::string client_uuid;
    SentVersion sent;  // a listing of an earlier release names fewer of its parts
};

// The token of this process's listings: drawn once, 16 hexadecimal digits.
const std::string& process_token() {
    // A static local is initialised once even when several threads arrive together, so all
    // listings of the process share one token. Each byte gives two digits, zero-padded: 0x0a
    // becomes "0a".
    static const std::string token = [] {
        unsigned char bytes[8];
        crypto::random_bytes(bytes, sizeof bytes);
        std::string out;
        for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
        return out;
    }();
    return token;
}

std::atomic<uint64_t> g_next_listing{0};

// The listings a pass of this process writes now, by file name; never destroyed, as the drains
// run on detached threads.
struct LiveListings {
    // Guards names: one thread may scan the folder while another writes or drops its listing.
    std::mutex mutex;
    std::set<std::string> names;
};

LiveListings& live() {
    static auto* l = new LiveListings;
    return *l;
}

void set_live(const fs::path& file, bool on) {
    LiveListings& l = live();
    std::lock_guard lock(l.mutex);
    // Keyed by file name alone, so a path from a directory scan matches the one write() built,
    // however the folder part is spelled.
    if (on) l.names.insert(file.filename().string());
    else l.names.erase(file.filename().string());
}

bool is_live(const fs::path& file) {
    LiveListings& l = live();
    std::lock_guard lock(l.mutex);
    return l.names.contains(file.filename().string());
}

void write_optional(std::string& out, const std::optional<std::string>& text) {
    if (text) json::write_string(out, *text);
    else out += "null";
}

std::string listing_json(std::span<const CaseOutboxEntry* const> cases) {
    std::string out = "{\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const CasePayload& p = cases[i]->payload;
        if (i > 0) out += ',';
        out += "{\"clientUuid\":";
        json::write_string(out, p.client_uuid);
        out += ",\"plate\":";
        write_optional(out, p.plate);
        out += ",\"problem\":";
        write_optional(out, p.problem ? std::optional<std::string>(p.problem->client_uuid) : std::nullopt);
        // What tells the version apart, and the times it carries (unanswered_cases.hpp).
        const SentVersion sent = SentVersion::of(p);
        out += ",\"mark\":";
        write_optional(out, sent.mark);
        out += ",\"capturedAt\":";
        write_optional(out, sent.captured_at);
        out += ",\"captureTimes\":{";
        bool first = true;
        // SentVersion::of sets capture_times even for a case without captures, so the dereference
        // holds and such a case writes an empty object.
        for (const auto& [capture, time] : *sent.capture_times) {
            if (!first) out += ',';
            first = false;
            json::write_string(out, capture);
            out += ':';
            write_optional(out, time);
        }
        out += '}';
        if (sent.drawings) {
            out += ",\"drawings\":";
            write_drawing_marks(out, *sent.drawings);
        }
        out += '}';
    }
    out += "]}";
    return out;
}

// A missing key and a null both give an empty optional; a value that is not a string is an error
// naming the key.
util::Result<std::optional<std::string>> optional_text(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    if (v == nullptr || v->is_null()) return std::optional<std::string>();
    return std::optional<std::string>(QRV_TRY_CTX(json::as_string(*v), fmt::format("`{}`", key)));
}

// One malformed case fails the whole listing, so adopt never records just the readable part of it.
util::Result<std::vector<Listed>> listing_from_json(std::string_view text) {
    const json::Value v = QRV_TRY(json::parse_strict(text, 5));
    const json::Value* cases = v.kind == json::Kind::Object ? v.find("cases") : nullptr;
    if (cases == nullptr || cases->kind != json::Kind::Array) return util::fail("`cases` is not an array");
    std::vector<Listed> out;
    for (const json::Value& c : cases->items) {
        if (c.kind != json::Kind::Object) return util::fail("a case is not an object");
        const json::Value* uuid = c.find("clientUuid");
        if (uuid == nullptr) return util::fail("missing field `clientUuid`");
        Listed listed{QRV_TRY_CTX(json::as_string(*uuid), "`clientUuid`")};
        listed.sent.plate = QRV_TRY(optional_text(c, "plate"));
        listed.sent.problem_client_uuid = QRV_TRY(optional_text(c, "problem"));
        listed.sent.mark = QRV_TRY(optional_text(c, "mark"));
        listed.sent.captured_at = QRV_TRY(optional_text(c, "capturedAt"));
        // Without this key capture_times stays unset, and merge_times then leaves the times of an
        // earlier record as they are.
        if (const json::Value* times = c.find("captureTimes"); times != nullptr && !times->is_null()) {
            if (times->kind != json::Kind::Object) return util::fail("`captureTimes` is not an object");
            listed.sent.capture_times.emplace();
            for (const auto& [capture, time] : times->members) {
                (*listed.sent.capture_times)[capture] =
                    time.is_null() ? std::nullopt : std::optional<std::string>(QRV_TRY_CTX(json::as_string(time), "`captureTimes`"));
            }
        }
        if (const json::Value* drawings = c.find("drawings"); drawings != nullptr && !drawings->is_null()) {
            listed.sent.drawings = QRV_TRY_CTX(drawing_marks_from_value(*drawings), "`drawings`");
        }
        out.push_back(std::move(listed));
    }
    return out;
}

// One listing taken up: its cases that are not delivered recorded, then the file removed.
void adopt(const fs::path& file) {
    auto& log = util::logger("cases::sync");
    const auto text = open_sealed_file(file, kMaxListingBytes);
    auto listed = text ? listing_from_json(*text) : util::Result<std::vector<Listed>>(util::fail("does not open"));
    if (!listed) {
        // Only a clear answer that the file is gone ends here quietly; when exists itself fails,
        // the checks below decide.
        std::error_code gone;
        // Removed meanwhile by the pass that wrote it, or by another call.
        if (!fs::exists(file, gone) && !gone) return;
        if (!data_key_loaded()) return;
        log.warn("listing of a cut-off pass dropped: {}: {}", file.string(), listed.error());
        std::error_code ec;
        fs::remove(file, ec);
        return;
    }
    std::unordered_set<std::string> uuids;
    for (const Listed& c : *listed) uuids.insert(c.client_uuid);
    const auto delivered = delivered_external_ids(uuids);
    // One stamp serves the whole listing. record_unanswered keeps the later of this and an earlier
    // record's time: 5000 on disk and 9000 now give 9000.
    const int64_t now = unanswered_stamp();
    bool recorded = true;
    for (const Listed& c : *listed) {
        // An empty id must be skipped: record_unanswered refuses it, and that failure would keep
        // the listing in the folder at every call.
        if (c.client_uuid.empty() || delivered.contains(c.client_uuid)) continue;
        // A failure does not stop the loop, so the other cases still get their records. Recording
        // them again at the next call is harmless: a known plate is not added twice, and a known
        // mark only moves to the end.
        if (auto r = record_unanswered(c.client_uuid, c.sent, now); !r) {
            log.warn("case {} of a cut-off pass not recorded: {}", c.client_uuid, r.error());
            recorded = false;
        }
    }
    if (!recorded) return;  // taken up again by a later call
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace

util::Status UnansweredBatch::write(std::span<const CaseOutboxEntry* const> cases) {
    if (file_.empty()) {
        const fs::path dir = QRV_TRY(outbox_dir(kUnansweredDir));
        // fetch_add returns the value before the increment, so the first listing ends in
        // "-0.batch" and the next new file in "-1.batch".
        file_ = dir / fmt::format("{}-{}{}", process_token(), g_next_listing.fetch_add(1), kListingExtension);
        // Live before it exists: a listing of a pass that runs is never taken up.
        set_live(file_, true);
    }
    // On an error from here on file_ stays set and live: another write() uses the same name, and
    // remove() still clears the mark.
    const std::string sealed = QRV_TRY(seal_case_metadata(listing_json(cases)));
    return write_atomic(file_, sealed);
}

// Lifting the live mark opens the file to adoption. Clearing file_ makes the destructor's remove()
// do nothing and has the next write() draw a new number.
void UnansweredBatch::keep() {
    if (file_.empty()) return;
    set_live(file_, false);
    file_.clear();
}

void UnansweredBatch::remove() {
    if (file_.empty()) return;
    std::error_code ec;
    // The file goes before its live mark. The other way round, a scan in between could take up the
    // listing of a pass that is just ending.
    fs::remove(file_, ec);
    set_live(file_, false);
    file_.clear();
}

void adopt_left_batches(const fs::path& dir) {
    // Paths are gathered first because adopt deletes files from the folder being walked. A scan
    // that breaks off with an error still adopts what it found.
    std::vector<fs::path> left;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == kListingExtension && !is_live(it->path())) left.push_back(it->path());
    }
    for (const fs::path& file : left) adopt(file);
}

void adopt_left_batches() {
    if (auto dir = outbox_dir(kUnansweredDir)) adopt_left_batches(*dir);
}

}  // namespace cases::sync
