/*
 * Keeps the record of a wipe under way as one small JSON object on disk. The calls that read or
 * change it take one process-wide mutex and then work through read_locked, write_locked and
 * remove_locked, which take no lock themselves, so a read and the write or removal decided on it
 * are one step for other threads here. A counter beside the mutex tells a decline that comes late
 * whether a newer mark was begun in between.
 */
#include "cases/sync/wipe_mark.hpp"

#include <atomic>
#include <mutex>
#include <system_error>

#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/mirror/data_generation.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/logging.hpp"
#include "util/uuid.hpp"

namespace cases::sync {

namespace fs = std::filesystem;

std::optional<fs::path> wipe_mark_path() {
    auto config = config_folder();
    if (!config) return std::nullopt;
    return *config / kWipeMarkFile;
}

namespace {

// The mark's writes and removals in this process, one at a time, and how many marks were
// written (read without the lock, which a write holds through its fsync). Never destroyed: a
// detached worker may reach it while the process ends.
struct MarkWrites {
    std::mutex mutex;
    std::atomic<uint64_t> count{0};
};

MarkWrites& mark_writes() {
    static auto* w = new MarkWrites;
    return *w;
}

// A mark is a small record; anything larger is not one.
constexpr std::uint64_t kMaxMarkBytes = 4096;

// The caller holds mark_writes().mutex.
util::Status remove_locked() {
    // Having no configuration folder counts as success, and so does a file already gone:
    // fs::remove sets no error for a missing path.
    auto path = wipe_mark_path();
    if (!path) return {};
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec) return util::fail("wipe mark not removed: {}", ec.message());
    return {};
}

// The caller holds mark_writes().mutex.
util::Status write_locked(const WipeMark& mark) {
    auto path = wipe_mark_path();
    if (!path) return util::fail("wipe mark: no config dir");
    std::string text = "{";
    const auto member = [&](std::string_view name, const std::optional<std::string>& value) {
        if (!value) return;
        // The text starts as "{", so a size above 1 means a member already stands and a comma is
        // due. A wipe "a" that was declined gives {"wipe":"a","declined":true}.
        if (text.size() > 1) text.push_back(',');
        util::json::write_string(text, name);
        text.push_back(':');
        util::json::write_string(text, *value);
    };
    const auto flag = [&](std::string_view name, bool value) {
        // A false flag is left out, and parse_mark reads a missing one as false, so a mark
        // compares equal after a write and a read, as remove_wipe_mark_if needs.
        if (!value) return;
        if (text.size() > 1) text.push_back(',');
        util::json::write_string(text, name);
        text += ":true";
    };
    member("wipe", mark.wipe);
    member("data", mark.data);
    flag("earlier", mark.named_later);
    flag("declined", mark.declined);
    text += "}\n";
    QRV_TRY(util::create_private_dir(path->parent_path()));
    return util::context(util::write_file_atomic(*path, text), "wipe mark");
}

WipeMark parse_mark(std::string_view text) {
    WipeMark mark;
    auto v = util::json::parse_strict(text, 2);
    if (!v) return mark;  // the older form, "wipe"
    const auto text_of = [&](std::string_view key) -> std::optional<std::string> {
        const util::json::Value* m = v->find(key);
        if (m == nullptr || m->kind != util::json::Kind::String) return std::nullopt;
        return m->s;
    };
    const auto flag = [&](std::string_view key) {
        const util::json::Value* m = v->find(key);
        return m != nullptr && m->kind == util::json::Kind::Bool && m->b;
    };
    mark.wipe = text_of("wipe");
    mark.data = text_of("data");
    mark.named_later = flag("earlier");
    mark.declined = flag("declined");
    return mark;
}

// The caller holds mark_writes().mutex.
std::optional<WipeMark> read_locked() {
    if (!wipe_marked()) return std::nullopt;
    auto path = wipe_mark_path();
    auto text = util::read_file(*path, kMaxMarkBytes);
    // The file is there but did not read: an empty mark, not none, so the wipe still counts as
    // pending and earlier() holds for it.
    if (!text) return WipeMark{};
    return parse_mark(*text);
}

}  // namespace

bool wipe_mark_of_other_data(const WipeMark& mark, mirror::MirrorConnection& c) {
    if (!mark.data) return false;
    auto here = mirror::case_data_generation_on(c);
    // A generation that cannot be read gives false, so a mark is not dropped on a failed read.
    return here && *here != mark.data;
}

std::optional<WipeMark> read_wipe_mark() {
    std::lock_guard lock(mark_writes().mutex);
    return read_locked();
}

util::Status mark_wipe_started() {
    // The generation first (mirror work, outside the mark's lock): a mark written without it
    // would stand for whatever case data is here later.
    std::optional<std::string> data;
    if (auto db = cloud_env()->open_mirror()) {
        // A failure here is only logged: the mark is still written, naming no data, and
        // tie_wipe_mark_to_case_data can fill that in before a replace.
        if (auto made = mirror::made_case_data_generation_on(*db)) data = std::move(*made);
        else util::logger("cases::sync").warn("wipe mark: {}", made.error());
    }
    MarkWrites& w = mark_writes();
    std::lock_guard lock(w.mutex);
    // Raised before the write, since wipe_marks_written reads it without the lock: a storage
    // choice made during the fsync already counts this mark and can decline it.
    w.count.fetch_add(1);
    return write_locked({util::new_uuid_v4(), std::move(data)});
}

std::optional<std::string> name_of_marked_wipe() {
    std::lock_guard lock(mark_writes().mutex);
    auto mark = read_locked();
    if (!mark) return std::nullopt;
    if (mark->wipe) return mark->wipe;
    // The copy keeps the data and declined fields. With a name set, earlier() would turn false, so
    // named_later is set to keep the nameless tombstones with this wipe.
    WipeMark named = *mark;
    named.wipe = util::new_uuid_v4();
    named.named_later = true;
    if (auto st = write_locked(named); !st) {
        util::logger("cases::sync").warn("{}", st.error());
        return std::nullopt;
    }
    return named.wipe;
}

util::Status tie_wipe_mark_to_case_data(mirror::MirrorConnection& c) {
    std::lock_guard lock(mark_writes().mutex);
    auto mark = read_locked();
    // A mark that already names its data is left alone: naming the present data instead could make
    // a mark of replaced cases look current.
    if (!mark || mark->data) return {};
    mark->data = QRV_TRY(mirror::made_case_data_generation_on(c));
    return write_locked(*mark);
}

void drop_wipe_mark_of_other_data(mirror::MirrorConnection& c) {
    std::lock_guard lock(mark_writes().mutex);
    auto mark = read_locked();
    // Compared under the same lock as the removal, so no other thread here can put a new mark in
    // place between the two.
    if (!mark || !wipe_mark_of_other_data(*mark, c)) return;
    if (auto st = remove_locked(); !st) util::logger("cases::sync").warn("{}", st.error());
}

uint64_t wipe_marks_written() { return mark_writes().count.load(); }

util::Result<std::optional<WipeMark>> record_wipe_declined(uint64_t marks_written) {
    MarkWrites& w = mark_writes();
    std::lock_guard lock(w.mutex);
    // If the choice read 1 and a wipe started since raised the count to 2, the newer mark is left
    // undeclined.
    if (w.count.load() != marks_written) return std::nullopt;
    auto mark = read_locked();
    if (!mark) return std::nullopt;
    // Returned without another write, so that a caller can go on with a take-back that was cut
    // off.
    if (mark->declined) return mark;
    mark->declined = true;
    QRV_TRY(write_locked(*mark));
    return mark;
}

util::Status remove_wipe_mark_if(const WipeMark& expected) {
    std::lock_guard lock(mark_writes().mutex);
    // Compares all four fields, so a copy read before the mark was declined or named no longer
    // matches. A mark already gone does not match either, and that is success.
    if (read_locked() != expected) return {};
    return remove_locked();
}

bool wipe_marked() {
    auto path = wipe_mark_path();
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

}  // namespace cases::sync
