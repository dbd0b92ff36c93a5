/*
 * Keeps the queue of deletions still owed to the cloud as one small JSON file per deletion in the
 * delete outbox folder. A record goes through to_json into a file whose name is built from the
 * kind and ids of its target, and comes back through from_json, either in a listing of the whole
 * folder or by a direct look at the one name a target would have. Writing, withdrawing and looking
 * up therefore agree only as long as they build the same names. Before a request goes out,
 * hold_tombstone_send takes a mutex and a file lock, reads the file again and stores the sent
 * mark, so the caller acts on what the disk says now and not on its older listing.
 */
#include "cases/sync/delete_outbox.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "cases/sync/outbox_files.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"
#include "util/sys_error.hpp"

namespace cases::sync {
namespace {

// Tombstones are small records; anything larger is not one.
constexpr std::uint64_t kMaxTombstoneBytes = 64 * 1024;

// Merges the call operators of several lambdas so that std::visit picks one by the kind held. A
// kind added to the variant without a lambda stops the build at each such visit, while the get_if
// and holds_alternative chains below (wipe_of, tombstone_sent, marked_sent) would still compile
// and pass it over.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// Puts the comma in front, so a member can only follow one already written; to_json starts each
// object with "target" for that reason. An absent value is written as null, which opt_text reads
// back as absent.
void member(std::string& out, std::string_view name, const std::optional<std::string>& value) {
    out.push_back(',');
    util::json::write_string(out, name);
    out.push_back(':');
    if (value) util::json::write_string(out, *value);
    else out += "null";
}

// The string members a record reads, each at most once; nullopt for a missing or null member.
struct Members {
    // Only a reference: the parsed value must outlive this reader.
    const util::json::Value& obj;

    // Required: present and a string.
    [[nodiscard]] util::Result<std::string> text(std::string_view key) const {
        // An empty string passes as present. tombstone_path counts on that: a case without a
        // client uuid or a copy without a server id is stored with "" and named by its other id.
        const util::json::Value* v = obj.find(key);
        if (v == nullptr) return util::fail("missing field `{}`", key);
        if (v->kind != util::json::Kind::String) return util::fail("`{}` is not a string", key);
        return v->s;
    }
    // Optional: missing or null reads as absent.
    [[nodiscard]] util::Result<std::optional<std::string>> opt_text(std::string_view key) const {
        const util::json::Value* v = obj.find(key);
        if (v == nullptr || v->is_null()) return std::optional<std::string>();
        if (v->kind != util::json::Kind::String) return util::fail("`{}` is not a string", key);
        return std::optional<std::string>(v->s);
    }
    // Optional: missing or null reads as false.
    [[nodiscard]] util::Result<bool> flag(std::string_view key) const {
        const util::json::Value* v = obj.find(key);
        if (v == nullptr || v->is_null()) return false;
        if (v->kind != util::json::Kind::Bool) return util::fail("`{}` is not a boolean", key);
        return v->b;
    }
};

// The first field that is missing or of the wrong kind ends the reading with its error, so no
// half-filled tombstone comes out. The values are given by position and must keep the order of the
// fields in each tombstone type.
util::Result<Tombstone> read_tagged(const util::json::Value& v) {
    Members m{v};
    const util::json::Value* target = v.find("target");
    if (target == nullptr || target->kind != util::json::Kind::String) return util::fail("missing field `target`");
    const std::string& t = target->s;
    if (t == "media") {
        return Tombstone{MediaTombstone{QRV_TRY(m.text("case_client_uuid")), QRV_TRY(m.opt_text("case_external_id")),
                                        QRV_TRY(m.text("media_client_uuid"))}};
    }
    if (t == "case") {
        return Tombstone{CaseTombstone{QRV_TRY(m.text("case_client_uuid")), QRV_TRY(m.opt_text("case_external_id")),
                                       QRV_TRY(m.flag("with_vehicle"))}};
    }
    if (t == "case_remote_only") {
        return Tombstone{CaseRemoteOnlyTombstone{QRV_TRY(m.text("case_client_uuid")),
                                                 QRV_TRY(m.text("case_external_id")), QRV_TRY(m.opt_text("wipe")),
                                                 QRV_TRY(m.flag("sent"))}};
    }
    if (t == "vehicle_if_empty") return Tombstone{EmptyVehicleTombstone{QRV_TRY(m.text("external_id"))}};
    if (t == "vehicle") {
        return Tombstone{
            VehicleTombstone{QRV_TRY(m.text("external_id")), QRV_TRY(m.opt_text("wipe")), QRV_TRY(m.flag("sent"))}};
    }
    return util::fail("unknown variant `{}`", t);
}

}  // namespace

// A false flag or an absent wipe is left out, and the reader takes a missing one the same way, so
// a record survives the round trip. A case "u1" without a server id, deleted with its vehicle,
// gives {"target":"case","case_client_uuid":"u1","case_external_id":null,"with_vehicle":true}.
std::string Tombstone::to_json() const {
    std::string out;
    out.reserve(128);
    out += "{\"target\":";
    std::visit(Overload{
                   [&](const MediaTombstone& t) {
                       out += "\"media\"";
                       member(out, "case_client_uuid", t.case_client_uuid);
                       member(out, "case_external_id", t.case_external_id);
                       member(out, "media_client_uuid", t.media_client_uuid);
                   },
                   [&](const CaseTombstone& t) {
                       out += "\"case\"";
                       member(out, "case_client_uuid", t.case_client_uuid);
                       member(out, "case_external_id", t.case_external_id);
                       if (t.with_vehicle) out += ",\"with_vehicle\":true";
                   },
                   [&](const CaseRemoteOnlyTombstone& t) {
                       out += "\"case_remote_only\"";
                       member(out, "case_client_uuid", t.case_client_uuid);
                       member(out, "case_external_id", t.case_external_id);
                       if (t.wipe) member(out, "wipe", t.wipe);
                       if (t.sent) out += ",\"sent\":true";
                   },
                   [&](const VehicleTombstone& t) {
                       out += "\"vehicle\"";
                       member(out, "external_id", t.external_id);
                       if (t.wipe) member(out, "wipe", t.wipe);
                       if (t.sent) out += ",\"sent\":true";
                   },
                   [&](const EmptyVehicleTombstone& t) {
                       out += "\"vehicle_if_empty\"";
                       member(out, "external_id", t.external_id);
                   },
               },
               v);
    out.push_back('}');
    return out;
}

util::Result<Tombstone> Tombstone::from_json(std::string_view text) {
    const auto v = QRV_TRY(util::json::parse_strict(text, 8));
    if (v.kind != util::json::Kind::Object) return util::fail("not a JSON object");
    auto tagged = read_tagged(v);
    if (tagged) return tagged;
    // The untagged media form of older files.
    Members m{v};
    auto client = m.text("case_client_uuid");
    auto media = m.text("media_client_uuid");
    auto external = m.opt_text("case_external_id");
    // The error handed back is that of the tagged reading, as a file that fits neither form is
    // most likely a damaged tagged one.
    if (!client || !media || !external) return std::unexpected(tagged.error());
    return Tombstone{MediaTombstone{std::move(*client), std::move(*external), std::move(*media)}};
}

// The prefix keeps the kinds apart when their ids are equal, and the same target gives the same
// stem, so queueing a deletion twice ends in one file. deletes_client_uuid and deletes_server_id
// spell out these prefixes again and must change along with them.
std::string tombstone_file_stem(const Tombstone& t) {
    return std::visit(Overload{
                          [](const MediaTombstone& m) { return "m-" + record_file_id(m.media_client_uuid); },
                          [](const CaseTombstone& c) { return "c-" + record_file_id(c.case_client_uuid); },
                          [](const CaseRemoteOnlyTombstone& c) { return "cr-" + record_file_id(c.case_external_id); },
                          [](const VehicleTombstone& v) { return "v-" + record_file_id(v.external_id); },
                          [](const EmptyVehicleTombstone& v) { return "ve-" + record_file_id(v.external_id); },
                      },
                      t.v);
}

util::Result<std::filesystem::path> delete_outbox_dir() { return outbox_dir(kDeleteOutboxDir); }

namespace {

// The file of a tombstone in the folder `dir`.
std::filesystem::path tombstone_path(const std::filesystem::path& dir, const Tombstone& t) {
    std::string stem = tombstone_file_stem(t);
    // A case tombstone without a client uuid would share the bare stem "c-" with every other
    // such tombstone; its server id keeps it apart.
    if (const auto* c = std::get_if<CaseTombstone>(&t.v); c && c->case_client_uuid.empty() && c->case_external_id) {
        stem = "c--" + record_file_id(*c->case_external_id);
    }
    // The deletion of a copy no server id names shares no stem with another: its case's client
    // uuid keeps it apart.
    if (const auto* c = std::get_if<CaseRemoteOnlyTombstone>(&t.v); c && c->case_external_id.empty()) {
        stem = "cr--" + record_file_id(c->case_client_uuid);
    }
    // The doubled dash keeps these special names apart from the plain ones: a case with no client
    // uuid and server id "42" gets "c--" plus the file id of "42", a copy known only by client
    // uuid "u1" gets "cr--" plus that of "u1".
    return dir / (stem + ".json");
}

}  // namespace

util::Status write_tombstone(const Tombstone& t) {
    const auto dir = QRV_TRY(delete_outbox_dir());
    return write_atomic(tombstone_path(dir, t), t.to_json());
}

util::Result<bool> write_tombstone_unless_queued(const Tombstone& t) {
    const auto dir = QRV_TRY(delete_outbox_dir());
    return util::context(util::write_new_file_atomic(tombstone_path(dir, t), t.to_json()), "tombstone");
}

// Only the kind and the ids make the path, so the wipe name and the sent mark of the given
// tombstone need not match those in the file. A file already gone is no error, and a failed
// removal is not reported.
void withdraw_tombstone(const Tombstone& t) {
    const auto dir = delete_outbox_dir();
    if (!dir) return;
    std::error_code ec;
    std::filesystem::remove(tombstone_path(*dir, t), ec);
}

std::optional<std::string> wipe_of(const Tombstone& t) {
    if (const auto* c = std::get_if<CaseRemoteOnlyTombstone>(&t.v)) return c->wipe;
    if (const auto* v = std::get_if<VehicleTombstone>(&t.v)) return v->wipe;
    return std::nullopt;
}

// The kinds a wipe does not queue are ruled out first. A tombstone that names its wipe belongs to
// the mark only when both names are equal: one naming "w2" does not match a mark of "w1". One
// without a name cannot be compared, so the mark's earlier() decides.
bool queued_by_wipe(const Tombstone& t, const WipeMark& mark) {
    const bool wipe_kind = std::holds_alternative<CaseRemoteOnlyTombstone>(t.v) || std::holds_alternative<VehicleTombstone>(t.v);
    if (!wipe_kind) return false;
    const std::optional<std::string> named = wipe_of(t);
    if (named) return named == mark.wipe;
    return mark.earlier();
}

// Only the two kinds with a sent field can answer true. For the others false means that no mark is
// kept, not that no request went out.
bool tombstone_sent(const Tombstone& t) {
    if (const auto* c = std::get_if<CaseRemoteOnlyTombstone>(&t.v)) return c->sent;
    if (const auto* v = std::get_if<VehicleTombstone>(&t.v)) return v->sent;
    return false;
}

// A case tombstone with with_vehicle set does not count here, as its own target is the case.
bool deletes_a_vehicle(const Tombstone& t) {
    return std::holds_alternative<VehicleTombstone>(t.v) || std::holds_alternative<EmptyVehicleTombstone>(t.v);
}

TombstoneSends::TombstoneSends(std::unique_lock<std::mutex> in_process, util::UniqueFd across_processes)
    : in_process_(std::move(in_process)), across_processes_(std::move(across_processes)) {}

// The mutex keeps out the threads of this process and the flock other processes. The mutex is not
// recursive: a thread that still has a hold must not ask for another, here or through
// hold_tombstone_send. When the folder or the lock file cannot be had, the hold is returned all
// the same and covers this process alone.
TombstoneSends hold_tombstone_sends() {
    // Never destroyed: detached drain threads may reach it while the process ends.
    static auto* sends = new std::mutex;
    std::unique_lock in_process(*sends);
    util::UniqueFd file;
    if (auto dir = delete_outbox_dir()) {
        // The lock file lies beside the outbox folder and not in it, so a listing of the
        // tombstones does not meet it.
        const std::filesystem::path lock = dir->parent_path() / (std::string(kDeleteOutboxDir) + ".lock");
        file = util::UniqueFd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file) {
            util::logger("cases::sync").warn("delete outbox lock: {}", util::sys_error(errno));
        } else {
            // A signal can interrupt the wait for the lock, and only that case is tried again.
            while (::flock(file.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    // Closing the file lets go of the flock.
    return TombstoneSends(std::move(in_process), std::move(file));
}

namespace {

// Whether a declined wipe may take the tombstone back: it is one that wipe queued (one that may
// have been sent too, which the take-back decides on).
bool to_be_taken_back(const Tombstone& t) {
    // Without a wipe mark there is nothing to compare. A mark that is there but does not read
    // counts as no reason to hold the tombstone back.
    if (!wipe_marked()) return false;
    const auto mark = read_wipe_mark();
    return mark && mark->declined && queued_by_wipe(t, *mark);
}

// Kinds without a sent field come back unchanged, which hold_tombstone_send uses to tell whether
// the file needs writing.
Tombstone marked_sent(Tombstone t) {
    if (auto* c = std::get_if<CaseRemoteOnlyTombstone>(&t.v)) c->sent = true;
    if (auto* v = std::get_if<VehicleTombstone>(&t.v)) v->sent = true;
    return t;
}

}  // namespace

// The caller gets the hold in either case and must look at whether it is clear before sending. The
// hold has to last through the request, or another sender or a take-back could step in between the
// check and the send.
TombstoneSends hold_tombstone_send(const TombstoneEntry& e) {
    TombstoneSends hold = hold_tombstone_sends();
    // Read again under the hold: the file may be gone (taken back, or settled meanwhile) or
    // written again since the drain listed it.
    auto text = util::read_file(e.path, kMaxTombstoneBytes);
    // A failed read and a failed parse end up in the same error, so a file that is gone and one
    // that is damaged both stop the send.
    auto now = text ? Tombstone::from_json(*text) : util::Result<Tombstone>(std::unexpected(text.error()));
    if (!now || to_be_taken_back(*now)) {
        hold.clear_ = false;
        return hold;
    }
    // Built from the record just read and not from e.tombstone, so a change made to the file since
    // the listing is not written over with old content.
    const Tombstone sent = marked_sent(*now);
    if (sent != *now) {
        // The mark must be on disk before the request goes out. Otherwise a process ending right
        // after the request would leave a file that says nothing was sent. If it cannot be stored,
        // the deletion waits. A repeated try finds the mark already set and writes nothing.
        if (auto st = write_atomic(e.path, sent.to_json()); !st) {
            util::logger("cases::sync").warn("tombstone {} waits: {}", e.path.filename().string(), st.error());
            hold.clear_ = false;
        }
    }
    return hold;
}

// A file that is too large, unreadable or not a tombstone is left out and stays where it is, so
// one bad file does not block the rest. A folder that cannot be listed is an error, and no partial
// list is returned. The order is that of the directory, which is not sorted.
util::Result<std::vector<TombstoneEntry>> load_tombstones(const std::filesystem::path& dir) {
    std::vector<TombstoneEntry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return util::fail("{}: {}", dir.string(), ec.message());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return util::fail("{}: {}", dir.string(), ec.message());
        const std::filesystem::path& path = it->path();
        if (!is_record_name(path)) continue;
        auto text = util::read_file(path, kMaxTombstoneBytes);
        if (!text) continue;
        auto t = Tombstone::from_json(*text);
        if (!t) continue;
        out.push_back({path, std::move(*t)});
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop at once.
    // Without this check a listing cut short would pass for a complete one.
    if (ec) return util::fail("{}: {}", dir.string(), ec.message());
    return out;
}

namespace {

// A folder that cannot be found or listed reads as empty, so pending_delete_ids and
// pending_vehicle_delete_count then report nothing pending.
std::vector<TombstoneEntry> pending_tombstones() {
    auto dir = delete_outbox_dir();
    if (!dir) return {};
    auto entries = load_tombstones(*dir);
    if (!entries) return {};
    return std::move(*entries);
}

}  // namespace

// Collects each id under which a case may be known: client uuid "u1" with server id "42" gives
// "local-d-u1", "u1" and "42". A media deletion adds nothing, as its case stays, and neither does
// a vehicle that goes only if empty, as it may stay too.
std::unordered_set<std::string> pending_delete_ids() {
    std::unordered_set<std::string> ids;
    for (const TombstoneEntry& e : pending_tombstones()) {
        std::visit(Overload{
                       [](const MediaTombstone&) {},
                       [&](const CaseTombstone& c) {
                           ids.insert("local-d-" + c.case_client_uuid);
                           ids.insert(c.case_client_uuid);
                           if (c.case_external_id) ids.insert(*c.case_external_id);
                       },
                       [&](const CaseRemoteOnlyTombstone& c) {
                           if (!c.case_external_id.empty()) ids.insert(c.case_external_id);
                       },
                       [&](const VehicleTombstone& v) { ids.insert(v.external_id); },
                       [](const EmptyVehicleTombstone&) {},
                   },
                   e.tombstone.v);
    }
    return ids;
}

namespace {

// The tombstone in `file` when it is there and reads.
std::optional<Tombstone> tombstone_in(const std::filesystem::path& file) {
    auto text = util::read_file(file, kMaxTombstoneBytes);
    if (!text) return std::nullopt;
    auto t = Tombstone::from_json(*text);
    if (!t) return std::nullopt;
    return std::move(*t);
}

bool deletes_client_uuid(const std::filesystem::path& dir, std::string_view uuid) {
    // An empty uuid would lead to the bare "c-" name, which stands for no particular case.
    if (uuid.empty()) return false;
    const auto t = tombstone_in(dir / ("c-" + record_file_id(uuid) + ".json"));
    const auto* c = t ? std::get_if<CaseTombstone>(&t->v) : nullptr;
    // The file name holds only what record_file_id makes of the uuid, so the uuid stored in the
    // record has the last word.
    return c != nullptr && c->case_client_uuid == uuid;
}

// Looks under the two names built from a server id. A case tombstone that has a client uuid is
// filed under that uuid, even if it carries a server id as well: one for "u1" and "42" is found
// through "u1" and not through "42".
bool deletes_server_id(const std::filesystem::path& dir, std::string_view id) {
    if (id.empty()) return false;
    if (const auto t = tombstone_in(dir / ("c--" + record_file_id(id) + ".json"))) {
        const auto* c = std::get_if<CaseTombstone>(&t->v);
        if (c != nullptr && c->case_external_id == id) return true;
    }
    const auto t = tombstone_in(dir / ("cr-" + record_file_id(id) + ".json"));
    const auto* r = t ? std::get_if<CaseRemoteOnlyTombstone>(&t->v) : nullptr;
    return r != nullptr && r->case_external_id == id;
}

}  // namespace

// Opens at most three files by name instead of listing the folder. Pass the client uuid whenever
// it is known, since deletes_server_id does not find a case filed under its uuid.
bool case_deletion_queued(const std::optional<std::string>& case_client_uuid, std::string_view external_id) {
    auto dir = delete_outbox_dir();
    if (!dir) return false;
    if (case_client_uuid && deletes_client_uuid(*dir, *case_client_uuid)) return true;
    constexpr std::string_view kLocalDiagnostic = "local-d-";
    // Such an id is the client uuid behind a prefix, "local-d-u1" becoming "u1", so the server id
    // names are not tried for it.
    if (external_id.starts_with(kLocalDiagnostic)) return deletes_client_uuid(*dir, external_id.substr(kLocalDiagnostic.size()));
    return deletes_server_id(*dir, external_id);
}

// Counts a copy without a server id too, as only the kind is looked at. A folder that cannot be
// listed gives false, the same answer as an empty one.
bool has_pending_remote_case_delete_in(const std::filesystem::path& outbox) {
    auto entries = load_tombstones(outbox);
    if (!entries) return false;
    for (const TombstoneEntry& e : *entries) {
        if (std::holds_alternative<CaseRemoteOnlyTombstone>(e.tombstone.v)) return true;
    }
    return false;
}

bool has_pending_remote_case_delete() {
    auto dir = delete_outbox_dir();
    if (!dir) return false;
    return has_pending_remote_case_delete_in(*dir);
}

uint32_t pending_vehicle_delete_count() {
    uint32_t n = 0;
    // The bool adds 1 for a vehicle tombstone of either kind and 0 for the rest.
    for (const TombstoneEntry& e : pending_tombstones()) n += deletes_a_vehicle(e.tombstone);
    return n;
}

}  // namespace cases::sync
