#include "cases/media/outbox_index.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "cases/media/outbox.hpp"

namespace cases::media_outbox::index {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPairPrefix = "pair-";

// A folder whose last change is younger than this is listed again at the next question: a
// change made in the same tick of the file system's clock may not have moved its time. Some
// file systems keep times to one or two seconds; their times have no fraction of a second.
constexpr std::chrono::seconds kSettleTime{2};
// The same for a time with a fraction of a second: the file system keeps it finer than that,
// and the kernel takes it from a clock whose tick is a few milliseconds. While a folder is this
// young every question lists it again, which with thousands of items waiting costs what reading
// the whole listing costs; a folder that keeps changing (a drain taking items out one after
// another) would cost that at every question for seconds on end with the longer wait.
constexpr std::chrono::milliseconds kFineSettleTime{100};

std::atomic<uint64_t> listings{0};
std::atomic<uint64_t> writes{0};
thread_local uint64_t walks = 0;
std::atomic<uint64_t> epochs{0};

// A folder as stat tells it apart from itself after a change.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t sec = 0;
    int64_t nsec = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

std::optional<Stamp> folder_stamp(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// A stamp that a change of this process's own left (OwnChange) is trusted until the folder has
// been quiet this long: the listing then looks for another process's change made in the same
// moment as one of ours, which the counts and look-ups need no sooner (the start of a drain pass
// and a deletion list the folder at once: Trust::Settled). A drain sends its items one after
// another well within it, so it lists the folder at most once a pass.
constexpr std::chrono::seconds kOwnChangeTrust{1};

// Whether the folder's last change is at least `age` old.
bool older_than(const Stamp& s, std::chrono::system_clock::duration age) {
    using namespace std::chrono;
    const auto changed = system_clock::time_point(duration_cast<system_clock::duration>(seconds(s.sec) + nanoseconds(s.nsec)));
    return system_clock::now() - changed >= age;
}

// Whether a listing taken now sees every change that leaves the folder's time as it is.
bool settled(const Stamp& s) {
    using namespace std::chrono;
    return older_than(s, s.nsec != 0 ? duration_cast<system_clock::duration>(kFineSettleTime)
                                     : duration_cast<system_clock::duration>(kSettleTime));
}

struct Entry {
    std::string name;
    ino_t ino = 0;
    unsigned char type = DT_UNKNOWN;
};

// The entries of a folder, names and inodes only; nothing when it cannot be read to the end.
std::optional<std::vector<Entry>> list(const fs::path& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) return std::nullopt;
    std::vector<Entry> out;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (e == nullptr) break;
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back({std::string(name), e->d_ino, e->d_type});
    }
    const bool failed = errno != 0;
    ::closedir(d);
    if (failed) return std::nullopt;
    return out;
}

// The names the outbox listing reads as meta files: extension "json" after the last '.', which
// is not the first character.
bool meta_name(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// A real folder (not a link to one) named as a pair folder.
bool pair_folder(const fs::path& parent, const Entry& e) {
    if (!std::string_view(e.name).starts_with(kPairPrefix)) return false;
    if (e.type != DT_UNKNOWN) return e.type == DT_DIR;
    struct stat st {};
    return ::lstat((parent / e.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool regular_file(const fs::path& parent, const Entry& e) {
    if (e.type != DT_UNKNOWN) return e.type == DT_REG;
    struct stat st {};
    return ::lstat((parent / e.name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The two stems of "pair-<stem>.<stem>"; nothing for other names.
std::optional<std::pair<std::string_view, std::string_view>> pair_stems(std::string_view name) {
    name.remove_prefix(kPairPrefix.size());
    const size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() ||
        name.find('.', dot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{name.substr(0, dot), name.substr(dot + 1)};
}

// An entry as a listing found it: its inode and its place in the listing's order.
struct Listed {
    ino_t ino = 0;
    size_t pos = 0;
    friend bool operator==(const Listed&, const Listed&) = default;
};
using Names = std::unordered_map<std::string, Listed>;

// One item as its meta file was read: the case and media id it records and its data file's
// name, and its place in its folder's last listing.
struct Item {
    ino_t ino = 0;
    size_t pos = 0;
    // Its record was read; false: the file holds none, which stays so while its inode stays
    // (every writer puts a meta file in place by a rename).
    bool readable = false;
    // Readable, and its data file is a regular file of its folder as the index knows it.
    bool live = false;
    std::string case_uuid;
    std::string media_id;
    std::string data_name;
};

// A folder whose items have been read: the outbox folder itself (key "") or a pair folder.
struct Folder {
    Stamp stamp;
    bool settled = false;
    Names metas;                              // its meta files
    std::unordered_set<std::string> regular;  // its other regular files
    std::unordered_map<std::string, Item> items;  // by meta file name
    // Meta files that could not be read (too many open files, an input-output error): read again
    // at the next question, until they are read or gone.
    Names unread;
    size_t next_pos = 0;  // the place of an item this process puts in: after every listed one
    // Items this process put in since the last listing, whose place in a listing is not known:
    // a question about the order lists the folder again.
    bool unplaced = false;
};

struct Index {
    fs::path root;
    uint64_t epoch = 0;  // which start afresh of the index this is
    // The outbox folder as last listed, or as a change of this process's own left it (`own`):
    // such a stamp is listed again once the folder has been quiet for a moment.
    bool listed = false;
    Stamp stamp;
    bool settled = false;
    bool own = false;
    uint64_t generation = 0;  // one more for every listing
    uint64_t writes_seen = 0;
    Names pairs;  // pair folders
    std::shared_ptr<const PairFolders> pair_view;
    // The items read, as of listing `items_generation`.
    bool items_ready = false;
    uint64_t items_generation = 0;
    std::unordered_map<std::string, Folder> folders;
    // Case id -> (meta path, data path) relative to the root, of every readable item.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> by_case;
    // What the live items tell, kept as they come and go.
    size_t live_items = 0;
    std::unordered_map<std::string, size_t> live_cases;
    std::unordered_map<std::string, size_t> live_media;
    uint64_t version = 0;  // one more whenever an item comes alive or leaves
    // The sets handed out, each as of its version.
    uint64_t cases_version = UINT64_MAX;
    std::shared_ptr<const std::unordered_set<std::string>> cases;
    // This process's own changes (OwnChange): how many began, and how many run.
    uint64_t changes_begun = 0;
    uint32_t changes_running = 0;
};

std::mutex& index_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

// The live items' media ids as MediaIdView shows them: the keys of the index's live_media,
// changed with them under the index's lock and this one, read under this one alone. Never
// destroyed: detached workers may ask while the process ends.
struct IdView {
    std::mutex mutex;
    std::unordered_set<std::string> ids;
    bool known = false;
    std::atomic<uint64_t> version{0};
};
IdView& id_view() {
    static auto* v = new IdView;
    return *v;
}

// The view follows the index's live_media (under the index's lock).
void view_id(const std::string& media_id, bool live) {
    IdView& v = id_view();
    std::lock_guard lock(v.mutex);
    if (live) v.ids.insert(media_id);
    else v.ids.erase(media_id);
    v.version.fetch_add(1);
}
void view_known(bool known) {
    IdView& v = id_view();
    std::lock_guard lock(v.mutex);
    if (!known && !v.ids.empty()) {
        v.ids.clear();
        v.version.fetch_add(1);
    }
    v.known = known;
}

// Never destroyed: detached workers may ask while the process ends.
Index& the_index() {
    static auto* i = new Index;
    return *i;
}

// Nothing known of the folder any more; the own changes under way still count.
void forget(Index& idx) {
    view_known(false);
    Index fresh;
    fresh.root = std::move(idx.root);
    fresh.epoch = idx.epoch;
    fresh.changes_begun = idx.changes_begun;
    fresh.changes_running = idx.changes_running;
    idx = std::move(fresh);
}

// Another outbox folder: the index starts afresh, and own changes of the old one are not its.
void use_root(Index& idx, const fs::path& root) {
    if (idx.root == root) return;
    view_known(false);
    idx = Index{};
    idx.root = root;
    idx.epoch = epochs.fetch_add(1) + 1;
}

std::shared_ptr<const PairFolders> pair_view_of(const Names& pairs) {
    auto view = std::make_shared<PairFolders>();
    for (const auto& [name, listed] : pairs) {
        if (const auto stems = pair_stems(name)) {
            view->by_stem[std::string(stems->first)].push_back(name);
            if (stems->second != stems->first) view->by_stem[std::string(stems->second)].push_back(name);
        } else {
            view->others.push_back(name);
        }
    }
    return view;
}

std::string key_of(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

void count(std::unordered_map<std::string, size_t>& counts, const std::string& key, bool up) {
    if (up) {
        ++counts[key];
        return;
    }
    const auto it = counts.find(key);
    if (it != counts.end() && --it->second == 0) counts.erase(it);
}

void set_live(Index& idx, Item& item, bool live) {
    live = live && item.readable;
    if (item.live == live) return;
    item.live = live;
    idx.live_items = live ? idx.live_items + 1 : idx.live_items - 1;
    count(idx.live_cases, item.case_uuid, live);
    if (live) {
        if (++idx.live_media[item.media_id] == 1) view_id(item.media_id, true);
    } else if (const auto it = idx.live_media.find(item.media_id); it != idx.live_media.end() && --it->second == 0) {
        idx.live_media.erase(it);
        view_id(item.media_id, false);
    }
    ++idx.version;
}

void drop(Index& idx, const std::string& folder, const std::string& name, Item& item) {
    set_live(idx, item, false);
    if (!item.readable) return;
    auto c = idx.by_case.find(item.case_uuid);
    if (c == idx.by_case.end()) return;
    c->second.erase(key_of(folder, name));
    if (c->second.empty()) idx.by_case.erase(c);
}

// Puts an item of the folder in place of any other of that name.
void put(Index& idx, const std::string& folder_name, Folder& folder, const std::string& name, Item item) {
    if (auto old = folder.items.find(name); old != folder.items.end()) {
        drop(idx, folder_name, name, old->second);
        folder.items.erase(old);
    }
    folder.unread.erase(name);
    if (item.readable) {
        idx.by_case[item.case_uuid][key_of(folder_name, name)] = key_of(folder_name, item.data_name);
    }
    const bool live = folder.regular.contains(item.data_name);
    item.live = false;
    set_live(idx, folder.items.insert_or_assign(name, std::move(item)).first->second, live);
}

// Reads a meta file of the folder into its items; one that cannot be read waits in `unread`.
void read_into(Index& idx, const std::string& folder_name, Folder& folder, const std::string& name, const Listed& listed) {
    const fs::path dir = folder_name.empty() ? idx.root : idx.root / folder_name;
    auto read = try_read_meta_file(dir / name);
    if (!read) {
        folder.unread.insert_or_assign(name, listed);
        return;
    }
    Item item;
    item.ino = listed.ino;
    item.pos = listed.pos;
    if (*read) {
        item.readable = true;
        item.case_uuid = std::move((*read)->meta.case_client_uuid);
        item.media_id = std::move((*read)->meta.media_client_uuid);
        item.data_name = (*read)->data_path.filename().string();
    }
    put(idx, folder_name, folder, name, std::move(item));
}

// Makes the folder's items those of its listed meta files: items gone or put in place anew are
// dropped, only the meta files not read before are read, and every item's data file is looked up
// in the listing. The places are those the folder's names have: a listing's, or for an item
// this process put in since, one after every listed item (the folder stays unplaced until the
// next listing).
void reconcile(Index& idx, const std::string& folder_name, Folder& folder) {
    for (auto it = folder.items.begin(); it != folder.items.end();) {
        const auto n = folder.metas.find(it->first);
        if (n == folder.metas.end() || n->second.ino != it->second.ino) {
            drop(idx, folder_name, it->first, it->second);
            it = folder.items.erase(it);
        } else {
            it->second.pos = n->second.pos;
            set_live(idx, it->second, folder.regular.contains(it->second.data_name));
            ++it;
        }
    }
    // Those that could not be read are tried again with the new ones.
    folder.unread.clear();
    for (const auto& [name, listed] : folder.metas) {
        if (!folder.items.contains(name)) read_into(idx, folder_name, folder, name, listed);
    }
}

// Reads again the meta files that could not be read before.
void retry_unread(Index& idx, const std::string& folder_name, Folder& folder) {
    if (folder.unread.empty()) return;
    const Names unread = std::move(folder.unread);
    folder.unread.clear();
    for (const auto& [name, listed] : unread) read_into(idx, folder_name, folder, name, listed);
}

void drop_folder(Index& idx, const std::string& name, Folder& folder) {
    for (auto& [meta, item] : folder.items) drop(idx, name, meta, item);
    folder.items.clear();
    folder.unread.clear();
}

// Lists a pair folder and reads its new items; a folder that cannot be listed has none.
void read_pair(Index& idx, const std::string& name, Folder& folder) {
    const fs::path dir = idx.root / name;
    const auto stamp = folder_stamp(dir);
    auto entries = stamp ? list(dir) : std::nullopt;
    if (!entries) {
        drop_folder(idx, name, folder);
        folder = Folder{};
        return;
    }
    folder.metas.clear();
    folder.regular.clear();
    size_t pos = 0;
    for (Entry& e : *entries) {
        if (meta_name(e.name)) {
            folder.metas.emplace(std::move(e.name), Listed{e.ino, pos++});
        } else if (regular_file(dir, e)) {
            folder.regular.insert(std::move(e.name));
        }
    }
    folder.next_pos = pos;
    folder.unplaced = false;
    folder.stamp = *stamp;
    folder.settled = settled(*stamp);
    reconcile(idx, name, folder);
}

// Lists the outbox folder again when it may have changed since the index last knew it. False
// when it cannot be listed (the index then knows nothing).
bool refresh_root(Index& idx, bool reorder = false, Trust trust = Trust::OwnChanges) {
    const auto stamp = folder_stamp(idx.root);
    if (!stamp) {
        forget(idx);
        return false;
    }
    const bool forced = writes.load() != idx.writes_seen || reorder;
    if (idx.listed && !forced) {
        const bool known = *stamp == idx.stamp;
        if (known && idx.settled) return true;
        if (trust != Trust::Settled) {
            if (known && (trust == Trust::Unchanged || (idx.own && !older_than(*stamp, kOwnChangeTrust)))) return true;
            // A change of this process is under way: listed now, the folder would show it half
            // made (an item whose data file is in place before its meta file is not one yet).
            if (idx.changes_running > 0 && stamp->dev == idx.stamp.dev && stamp->ino == idx.stamp.ino) return true;
        }
    }
    // Another folder under the same path (removed and made again) shares nothing with the old.
    if (idx.listed && (stamp->dev != idx.stamp.dev || stamp->ino != idx.stamp.ino)) forget(idx);
    const uint64_t written = writes.load();
    const bool now_settled = settled(*stamp);
    auto entries = list(idx.root);
    if (!entries) {
        forget(idx);
        return false;
    }
    listings.fetch_add(1);
    Folder& top = idx.folders[""];
    Names metas, pairs;
    std::unordered_set<std::string> regular;
    size_t pos = 0;
    for (Entry& e : *entries) {
        if (meta_name(e.name)) {
            metas.emplace(std::move(e.name), Listed{e.ino, pos++});
        } else if (pair_folder(idx.root, e)) {
            pairs.emplace(std::move(e.name), Listed{e.ino, pos++});
        } else if (regular_file(idx.root, e)) {
            regular.insert(std::move(e.name));
        }
    }
    if (!idx.pair_view || pairs != idx.pairs) idx.pair_view = pair_view_of(pairs);
    top.metas = std::move(metas);
    top.regular = std::move(regular);
    top.next_pos = pos;
    top.unplaced = false;
    idx.pairs = std::move(pairs);
    idx.stamp = *stamp;
    idx.settled = now_settled;
    idx.own = false;
    idx.listed = true;
    idx.writes_seen = written;
    ++idx.generation;
    return true;
}

// Compares every pair folder's time with the one its items were read at, and reads again those
// that changed (or changed too recently to tell).
void sync_pairs(Index& idx) {
    for (const auto& [name, listed] : idx.pairs) {
        Folder& folder = idx.folders[name];
        const auto stamp = folder_stamp(idx.root / name);
        if (!stamp || *stamp != folder.stamp || !folder.settled) {
            read_pair(idx, name, folder);
        } else {
            retry_unread(idx, name, folder);
        }
    }
}

// Brings the outbox folder's items up to date, and with `pairs` those of every pair folder; with
// `ordered`, every item's place in a listing is known after. False when it cannot be listed.
bool sync_items(Index& idx, bool pairs, bool ordered = false, Trust trust = Trust::OwnChanges) {
    const bool forced = writes.load() != idx.writes_seen;
    const auto top_it = idx.folders.find("");
    if (!refresh_root(idx, ordered && top_it != idx.folders.end() && top_it->second.unplaced, trust)) return false;
    Folder& top = idx.folders[""];
    if (!idx.items_ready || idx.items_generation != idx.generation) {
        reconcile(idx, "", top);
        // Pair folders gone, or another folder under the same name.
        for (auto it = idx.folders.begin(); it != idx.folders.end();) {
            if (it->first.empty()) {
                ++it;
                continue;
            }
            const auto p = idx.pairs.find(it->first);
            if (p == idx.pairs.end() || p->second.ino != it->second.stamp.ino) {
                drop_folder(idx, it->first, it->second);
                it = idx.folders.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [name, listed] : idx.pairs) {
            if (auto [it, added] = idx.folders.try_emplace(name); added) read_pair(idx, name, it->second);
        }
        idx.items_ready = true;
        idx.items_generation = idx.generation;
        view_known(true);
    } else {
        retry_unread(idx, "", top);
    }
    if (pairs || forced) sync_pairs(idx);
    if (ordered) {
        for (auto& [name, folder] : idx.folders) {
            if (!name.empty() && folder.unplaced) read_pair(idx, name, folder);
        }
    }
    return true;
}

bool present(const fs::path& p, bool regular) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && (!regular || S_ISREG(st.st_mode));
}

// Whether an item (by its meta and data paths relative to the outbox folder) is still there.
// The outbox folder's listing is current after sync_items and tells it for a top-level item; an
// item of a pair folder may have lost its files to a removal inside that folder, which only that
// folder's time shows, so its files are looked at.
bool live(const Index& idx, const std::string& meta, const std::string& data) {
    if (meta.find('/') == std::string::npos) {
        const auto top = idx.folders.find("");
        return top != idx.folders.end() && top->second.metas.contains(meta) && top->second.regular.contains(data);
    }
    return present(idx.root / meta, false) && present(idx.root / data, true);
}

// A set of waiting cases or media ids as handed out, built again only when an item came or left
// since it was built.
const std::shared_ptr<const std::unordered_set<std::string>>& set_of(
    const Index& idx, const std::unordered_map<std::string, size_t>& counts,
    std::shared_ptr<const std::unordered_set<std::string>>& set, uint64_t& version) {
    if (set && version == idx.version) return set;
    ++walks;
    auto built = std::make_shared<std::unordered_set<std::string>>();
    built->reserve(counts.size());
    for (const auto& [id, n] : counts) built->insert(id);
    set = std::move(built);
    version = idx.version;
    return set;
}

std::shared_ptr<const std::unordered_set<std::string>> empty_set() {
    static const auto* empty = new std::shared_ptr<const std::unordered_set<std::string>>(
        std::make_shared<const std::unordered_set<std::string>>());
    return *empty;
}

// The outbox folder a folder of it belongs to: the parent of a pair or pair staging folder.
fs::path outbox_root(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name.starts_with(kPairPrefix) || name.starts_with(".pair-staging-") ? folder.parent_path() : folder;
}

thread_local OwnChange* g_current_change = nullptr;

}  // namespace

std::shared_ptr<const PairFolders> pair_folders(const fs::path& root) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    if (!refresh_root(idx)) return nullptr;
    return idx.pair_view;
}

bool has_media_for(const fs::path& root, std::string_view case_client_uuid) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    if (!sync_items(idx, false)) return false;
    const auto c = idx.by_case.find(std::string(case_client_uuid));
    if (c == idx.by_case.end()) return false;
    for (const auto& [meta, data] : c->second) {
        if (live(idx, meta, data)) return true;
    }
    return false;
}

size_t item_count(const fs::path& root) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    if (!sync_items(idx, true)) return 0;
    return idx.live_items;
}

std::shared_ptr<const std::unordered_set<std::string>> cases_with_media(const fs::path& root, Trust trust) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    if (!sync_items(idx, true, false, trust)) return empty_set();
    return set_of(idx, idx.live_cases, idx.cases, idx.cases_version);
}

bool MediaIdView::known() const {
    IdView& v = id_view();
    std::lock_guard lock(v.mutex);
    return v.known;
}

bool MediaIdView::contains(const std::string& media_id) const {
    IdView& v = id_view();
    std::lock_guard lock(v.mutex);
    return v.ids.contains(media_id);
}

uint64_t MediaIdView::version() const { return id_view().version.load(); }

std::shared_ptr<const MediaIdView> media_id_view() {
    // One view for the process's life: it shows whichever folder the index follows.
    static const auto* view = new std::shared_ptr<const MediaIdView>(std::make_shared<const MediaIdView>());
    return *view;
}

std::vector<ListedItem> items_of(const fs::path& root, const std::vector<std::string>& case_client_uuids,
                                 Trust trust) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    std::vector<ListedItem> out;
    if (!sync_items(idx, false, true, trust)) return out;
    std::unordered_set<std::string_view> seen;
    for (const std::string& case_id : case_client_uuids) {
        if (!seen.insert(case_id).second) continue;
        const auto c = idx.by_case.find(case_id);
        if (c == idx.by_case.end()) continue;
        for (const auto& [meta, data] : c->second) {
            if (!live(idx, meta, data)) continue;
            const size_t slash = meta.find('/');
            const std::string folder_name = slash == std::string::npos ? std::string() : meta.substr(0, slash);
            const std::string name = slash == std::string::npos ? meta : meta.substr(slash + 1);
            size_t folder_place = 0;
            if (!folder_name.empty()) {
                const auto p = idx.pairs.find(folder_name);
                if (p == idx.pairs.end()) continue;
                folder_place = p->second.pos + 1;
            }
            const auto f = idx.folders.find(folder_name);
            if (f == idx.folders.end()) continue;
            const auto item = f->second.items.find(name);
            if (item == f->second.items.end()) continue;
            out.push_back(ListedItem{root / meta, root / data, case_id, {folder_place, item->second.pos}});
        }
    }
    std::ranges::sort(out, {}, &ListedItem::place);
    return out;
}

bool has_unread(const fs::path& root) {
    std::lock_guard lock(index_mutex());
    const Index& idx = the_index();
    if (idx.root != root) return false;
    return std::ranges::any_of(idx.folders, [](const auto& f) { return !f.second.unread.empty(); });
}

// One step of an own change, as the index follows it.
struct OwnChange::Step {
    enum class Kind : uint8_t { Added, Wrote, Removed } kind = Kind::Added;
    fs::path path;       // the meta file, or the file written
    fs::path data_path;  // Removed
    MediaMeta meta;      // Added
    bool folder_removed = false;
};

namespace {

// The folder of the index a path of the outbox lies in ("" for the outbox folder), and its name
// there; nothing for a folder the index does not follow (a pair staging folder).
std::optional<std::pair<std::string, std::string>> place_of(const Index& idx, const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent == idx.root) return std::pair{std::string(), path.filename().string()};
    if (parent.parent_path() != idx.root) return std::nullopt;
    std::string folder = parent.filename().string();
    if (!folder.starts_with(kPairPrefix) || !idx.folders.contains(folder)) return std::nullopt;
    return std::pair{std::move(folder), path.filename().string()};
}

void apply(Index& idx, const OwnChange::Step& step) {
    using Kind = OwnChange::Step::Kind;
    const auto place = place_of(idx, step.path);
    if (!place) return;
    const auto& [folder_name, name] = *place;
    Folder& folder = idx.folders[folder_name];
    switch (step.kind) {
        case Kind::Added: {
            struct stat st {};
            if (::lstat(step.path.c_str(), &st) != 0) return;
            const Listed listed{st.st_ino, folder.next_pos++};
            folder.metas.insert_or_assign(name, listed);
            Item item;
            item.ino = listed.ino;
            item.pos = listed.pos;
            item.readable = true;
            item.case_uuid = step.meta.case_client_uuid;
            item.media_id = step.meta.media_client_uuid;
            item.data_name = sibling(step.path, media_extension(step.meta.content_type)).filename().string();
            folder.regular.insert(item.data_name);
            folder.regular.erase(sibling(step.path, "strike").filename().string());
            folder.unplaced = true;
            put(idx, folder_name, folder, name, std::move(item));
            return;
        }
        case Kind::Wrote:
            if (!meta_name(name)) folder.regular.insert(name);
            return;
        case Kind::Removed: {
            if (step.folder_removed && !folder_name.empty()) {
                drop_folder(idx, folder_name, folder);
                idx.folders.erase(folder_name);
                idx.pairs.erase(folder_name);
                idx.pair_view = pair_view_of(idx.pairs);
                return;
            }
            for (const char* ext : {"part", "strike"}) folder.regular.erase(sibling(step.data_path, ext).filename().string());
            folder.regular.erase(step.data_path.filename().string());
            folder.metas.erase(name);
            folder.unread.erase(name);
            if (auto it = folder.items.find(name); it != folder.items.end()) {
                drop(idx, folder_name, name, it->second);
                folder.items.erase(it);
            }
            return;
        }
    }
}

}  // namespace

OwnChange::OwnChange(const fs::path& folder) : outer_(g_current_change), root_(outbox_root(folder)) {
    g_current_change = this;
    if (outer_ != nullptr && outer_->root_ == root_) return;  // told with the outer one
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    if (idx.root != root_) return;
    const auto stamp = folder_stamp(root_);
    matched_ = idx.listed && stamp && *stamp == idx.stamp && writes.load() == idx.writes_seen;
    ticket_ = ++idx.changes_begun;
    ++idx.changes_running;
    epoch_ = idx.epoch;
}

OwnChange::~OwnChange() {
    g_current_change = outer_;
    if (outer_ != nullptr && outer_->root_ == root_) {
        std::move(steps_.begin(), steps_.end(), std::back_inserter(outer_->steps_));
        return;
    }
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    if (epoch_ == 0 || idx.epoch != epoch_) return;
    --idx.changes_running;
    if (!idx.listed) return;
    for (const Step& step : steps_) apply(idx, step);
    // The folder's time is this change's when the index knew the folder as it was before it and
    // no other change of this process ran alongside.
    if (!matched_ || ticket_ != idx.changes_begun || idx.changes_running != 0) return;
    const auto stamp = folder_stamp(root_);
    if (!stamp || stamp->dev != idx.stamp.dev || stamp->ino != idx.stamp.ino || *stamp == idx.stamp) return;
    idx.stamp = *stamp;
    idx.settled = false;
    idx.own = true;
}

void OwnChange::added(const fs::path& meta_path, const MediaMeta& meta) {
    steps_.push_back({Step::Kind::Added, meta_path, {}, meta, false});
}

void OwnChange::wrote(const fs::path& path) { steps_.push_back({Step::Kind::Wrote, path, {}, {}, false}); }

void OwnChange::removed(const fs::path& meta_path, const fs::path& data_path, bool folder_removed) {
    steps_.push_back({Step::Kind::Removed, meta_path, data_path, {}, folder_removed});
}

void note_write() { writes.fetch_add(1); }

uint64_t root_listings() { return listings.load(); }

uint64_t item_walks_on_this_thread() { return walks; }

}  // namespace cases::media_outbox::index
