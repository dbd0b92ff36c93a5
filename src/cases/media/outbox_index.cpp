#include "cases/media/outbox_index.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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
std::atomic<uint64_t> walks{0};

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

// Whether a listing taken now sees every change that leaves the folder's time as it is.
bool settled(const Stamp& s) {
    using namespace std::chrono;
    const auto changed = system_clock::time_point(duration_cast<system_clock::duration>(seconds(s.sec) + nanoseconds(s.nsec)));
    const system_clock::duration settle = s.nsec != 0 ? duration_cast<system_clock::duration>(kFineSettleTime)
                                                      : duration_cast<system_clock::duration>(kSettleTime);
    return system_clock::now() - changed >= settle;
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
    bool readable = false;
    std::string case_uuid;
    std::string media_id;
    std::string data_name;
};

// A folder whose items have been read: the outbox folder itself (key "") or a pair folder.
struct Folder {
    Stamp stamp;
    bool settled = false;
    std::unordered_map<std::string, Item> items;  // by meta file name
};

// What the waiting items tell once their files are looked at: their cases, their media ids and
// their count. Built once for each state of the index instead of at every question; the items of
// pair folders, whose files another process may remove without changing a time the index
// compares, are looked at again by every question, and a change among them builds it anew.
struct LiveView {
    bool built = false;
    uint64_t version = 0;  // of the index it was built from
    struct PairItem {
        std::string meta;  // paths relative to the outbox folder
        std::string data;
        bool was_live = false;
    };
    std::vector<PairItem> pair_items;
    std::shared_ptr<const std::unordered_set<std::string>> cases;
    std::shared_ptr<const std::unordered_set<std::string>> media_ids;
    size_t items = 0;
};

struct Index {
    fs::path root;
    // One more for every change of the items or of the listing they are checked against.
    uint64_t version = 0;
    LiveView live;
    // The last listing of the outbox folder.
    bool listed = false;
    Stamp stamp;
    bool settled = false;
    uint64_t generation = 0;  // one more for every listing
    Names metas;              // top-level meta files
    Names pairs;              // pair folders
    std::unordered_set<std::string> regular;  // the other regular files at the top level
    std::shared_ptr<const PairFolders> pair_view;
    // The items read, for has_media_for; as of listing `items_generation` and of the writes
    // counted up to `writes_seen`.
    bool items_ready = false;
    uint64_t items_generation = 0;
    uint64_t writes_seen = 0;
    bool unsettled_pairs = false;
    std::unordered_map<std::string, Folder> folders;
    // Case id -> (meta path, data path) relative to the root, of every readable item.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> by_case;
};

std::mutex& index_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Never destroyed: detached workers may ask while the process ends.
Index& the_index() {
    static auto* i = new Index;
    return *i;
}

void use_root(Index& idx, const fs::path& root) {
    if (idx.root == root) return;
    idx = Index{};
    idx.root = root;
}

void forget(Index& idx) {
    const fs::path root = idx.root;
    idx = Index{};
    idx.root = root;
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

// Lists the outbox folder again when it may have changed since the last listing. False when it
// cannot be listed (the index then knows nothing).
bool refresh_root(Index& idx) {
    const auto stamp = folder_stamp(idx.root);
    if (!stamp) {
        forget(idx);
        return false;
    }
    if (idx.listed && *stamp == idx.stamp && idx.settled) return true;
    // Another folder under the same path (removed and made again) shares nothing with the old.
    if (idx.listed && (stamp->dev != idx.stamp.dev || stamp->ino != idx.stamp.ino)) forget(idx);
    const bool now_settled = settled(*stamp);
    auto entries = list(idx.root);
    if (!entries) {
        forget(idx);
        return false;
    }
    listings.fetch_add(1);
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
    idx.metas = std::move(metas);
    idx.pairs = std::move(pairs);
    idx.regular = std::move(regular);
    idx.stamp = *stamp;
    idx.settled = now_settled;
    idx.listed = true;
    ++idx.generation;
    ++idx.version;
    return true;
}

std::string key_of(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

void drop(Index& idx, const std::string& folder, const std::string& name, const Item& item) {
    ++idx.version;
    if (!item.readable) return;
    auto c = idx.by_case.find(item.case_uuid);
    if (c == idx.by_case.end()) return;
    c->second.erase(key_of(folder, name));
    if (c->second.empty()) idx.by_case.erase(c);
}

// Makes the folder's items those of `names`: items gone or put in place anew are dropped, and
// only the meta files not read before are read.
void reconcile(Index& idx, const std::string& folder_name, Folder& folder, const Names& names) {
    for (auto it = folder.items.begin(); it != folder.items.end();) {
        const auto n = names.find(it->first);
        if (n == names.end() || n->second.ino != it->second.ino) {
            drop(idx, folder_name, it->first, it->second);
            it = folder.items.erase(it);
        } else {
            it->second.pos = n->second.pos;
            ++it;
        }
    }
    const fs::path dir = folder_name.empty() ? idx.root : idx.root / folder_name;
    for (const auto& [name, listed] : names) {
        if (folder.items.contains(name)) continue;
        ++idx.version;
        Item item;
        item.ino = listed.ino;
        item.pos = listed.pos;
        if (auto read = read_meta_file(dir / name)) {
            item.readable = true;
            item.case_uuid = std::move(read->meta.case_client_uuid);
            item.media_id = std::move(read->meta.media_client_uuid);
            item.data_name = read->data_path.filename().string();
            idx.by_case[item.case_uuid][key_of(folder_name, name)] = key_of(folder_name, item.data_name);
        }
        folder.items.emplace(name, std::move(item));
    }
}

void drop_folder(Index& idx, const std::string& name, Folder& folder) {
    for (const auto& [meta, item] : folder.items) drop(idx, name, meta, item);
    folder.items.clear();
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
    Names metas;
    size_t pos = 0;
    for (Entry& e : *entries) {
        if (meta_name(e.name)) metas.emplace(std::move(e.name), Listed{e.ino, pos++});
    }
    folder.stamp = *stamp;
    folder.settled = settled(*stamp);
    reconcile(idx, name, folder, metas);
}

// Brings the items up to date with the folder. False when it cannot be listed.
bool sync_items(Index& idx) {
    if (!refresh_root(idx)) return false;
    const uint64_t written = writes.load();
    const bool root_changed = !idx.items_ready || idx.items_generation != idx.generation;
    if (!root_changed && written == idx.writes_seen && !idx.unsettled_pairs) return true;
    if (root_changed) reconcile(idx, "", idx.folders[""], idx.metas);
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
            ++idx.version;
        } else {
            ++it;
        }
    }
    bool unsettled = false;
    for (const auto& [name, listed] : idx.pairs) {
        auto [it, added] = idx.folders.try_emplace(name);
        Folder& folder = it->second;
        if (added) {
            ++idx.version;
            read_pair(idx, name, folder);
        } else {
            const auto stamp = folder_stamp(idx.root / name);
            if (!stamp || *stamp != folder.stamp || !folder.settled) read_pair(idx, name, folder);
        }
        unsettled = unsettled || !folder.settled;
    }
    idx.items_ready = true;
    idx.items_generation = idx.generation;
    idx.writes_seen = written;
    idx.unsettled_pairs = unsettled;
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
    if (meta.find('/') == std::string::npos) return idx.metas.contains(meta) && idx.regular.contains(data);
    return present(idx.root / meta, false) && present(idx.root / data, true);
}

// The live view of the items, after sync_items: the one built before while the index has not
// changed and no item of a pair folder came or went since.
const LiveView& live_view(Index& idx) {
    LiveView& v = idx.live;
    bool current = v.built && v.version == idx.version;
    for (size_t i = 0; current && i < v.pair_items.size(); ++i) {
        current = live(idx, v.pair_items[i].meta, v.pair_items[i].data) == v.pair_items[i].was_live;
    }
    if (current) return v;
    walks.fetch_add(1);
    LiveView next;
    next.built = true;
    next.version = idx.version;
    auto cases = std::make_shared<std::unordered_set<std::string>>();
    auto media_ids = std::make_shared<std::unordered_set<std::string>>();
    for (const auto& [folder_name, folder] : idx.folders) {
        for (const auto& [name, item] : folder.items) {
            if (!item.readable) continue;
            bool is_live = false;
            if (folder_name.empty()) {
                is_live = idx.metas.contains(name) && idx.regular.contains(item.data_name);
            } else {
                LiveView::PairItem p{key_of(folder_name, name), key_of(folder_name, item.data_name), false};
                is_live = p.was_live = live(idx, p.meta, p.data);
                next.pair_items.push_back(std::move(p));
            }
            if (!is_live) continue;
            cases->insert(item.case_uuid);
            media_ids->insert(item.media_id);
            ++next.items;
        }
    }
    next.cases = std::move(cases);
    next.media_ids = std::move(media_ids);
    v = std::move(next);
    return v;
}

std::shared_ptr<const std::unordered_set<std::string>> empty_set() {
    static const auto* empty = new std::shared_ptr<const std::unordered_set<std::string>>(
        std::make_shared<const std::unordered_set<std::string>>());
    return *empty;
}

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
    if (!sync_items(idx)) return false;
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
    if (!sync_items(idx)) return 0;
    return live_view(idx).items;
}

std::shared_ptr<const std::unordered_set<std::string>> cases_with_media(const fs::path& root) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    if (!sync_items(idx)) return empty_set();
    return live_view(idx).cases;
}

std::shared_ptr<const std::unordered_set<std::string>> media_ids(const fs::path& root) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    if (!sync_items(idx)) return empty_set();
    return live_view(idx).media_ids;
}

std::vector<ListedItem> items_of(const fs::path& root, const std::vector<std::string>& case_client_uuids) {
    std::lock_guard lock(index_mutex());
    Index& idx = the_index();
    use_root(idx, root);
    std::vector<ListedItem> out;
    if (!sync_items(idx)) return out;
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

void note_write() { writes.fetch_add(1); }

uint64_t root_listings() { return listings.load(); }

uint64_t item_walks() { return walks.load(); }

}  // namespace cases::media_outbox::index
