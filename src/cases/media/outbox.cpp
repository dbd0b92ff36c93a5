#include "cases/media/outbox.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "cases/config_folder.hpp"
#include "cases/media/outbox_index.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/outbox_files.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"

namespace cases::media_outbox {
namespace {

namespace fs = std::filesystem;

// Meta files are a few hundred bytes.
constexpr uint64_t kMaxMetaBytes = 64 * 1024;

// The text after the name's last '.'; none for a name whose only '.' is its first character.
std::string_view extension_of(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

thread_local uint64_t meta_reads = 0;

util::Status scan(const fs::path& folder, std::vector<MediaOutboxItem>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return util::fail("{}: {}", folder.string(), ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return util::fail("{}: {}", folder.string(), ec.message());
        if (auto item = read_item(it->path())) out.push_back(std::move(*item));
    }
    if (ec) return util::fail("{}: {}", folder.string(), ec.message());
    return {};
}

// The worker that brings the folder's index up to date for the UI thread's view.
struct ViewFollower {
    std::atomic<int64_t> followed_at{0};  // steady-clock ticks of its last run; 0: none since the reset
    std::atomic<uint64_t> version_seen{0};  // of the view, when the worker last looked
    std::atomic<bool> stale{true};
    std::atomic<bool> scanning{false};
    std::atomic<uint64_t> generation{0};
};

// Never destroyed: a detached worker may still run while the process exits.
ViewFollower& follower() {
    static ViewFollower* f = new ViewFollower;
    return *f;
}

int64_t now_ticks() {
    // Never 0, which says "no run yet".
    return std::max<int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count());
}

// Changes that keep coming (a drain taking items out one after another) are followed together:
// after a run, the next one waits this long.
constexpr std::chrono::milliseconds kPendingViewGap{250};

void follow_folder(uint64_t generation) {
    ViewFollower& f = follower();
    // The index's view follows what the index reads of the folder: a question brings it up to
    // date, reading only meta files new since the last. The folder is not created here: the
    // thread may outlive the world it was started in (a test's private folders).
    if (auto config = config_folder()) (void)index::item_count(*config / kDirName);
    if (f.generation.load() != generation) return;
    f.followed_at.store(now_ticks());
    const uint64_t version = index::media_id_view()->version();
    if (f.version_seen.exchange(version) != version) util::request_repaint();
}

// One worker at a time; changes noted while it runs, or in the gap after, are picked up by
// another run of the same thread.
void start_listing() {
    ViewFollower& f = follower();
    f.stale.store(true);
    if (f.scanning.exchange(true)) return;
    std::thread t = util::spawn_named("cases-outbox-scan", [] {
        ViewFollower& view = follower();
        do {
            while (view.stale.exchange(false)) {
                follow_folder(view.generation.load());
                std::this_thread::sleep_for(kPendingViewGap);
            }
            view.scanning.store(false);
        } while (view.stale.load() && !view.scanning.exchange(true));
    });
    if (t.joinable()) t.detach();
    else f.scanning.store(false);
}

}  // namespace

util::Result<std::optional<MediaOutboxItem>> try_read_meta_file(const fs::path& path) {
    if (extension_of(path.filename().string()) != "json") return std::nullopt;
    ++meta_reads;
    auto text = util::read_file(path, kMaxMetaBytes);
    if (!text) {
        // A file that is no regular one, or too large for a record, holds none; a read that
        // failed says nothing of the file.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxMetaBytes)) {
            return std::nullopt;
        }
        return std::unexpected(std::move(text).error());
    }
    auto meta = MediaMeta::from_json(*text);
    if (!meta) return std::nullopt;
    fs::path data = sibling(path, media_extension(meta->content_type));
    return MediaOutboxItem{std::move(*meta), std::move(data), path};
}

std::optional<MediaOutboxItem> read_meta_file(const fs::path& path) {
    auto item = try_read_meta_file(path);
    if (!item) return std::nullopt;
    return std::move(*item);
}

uint64_t meta_files_read_on_this_thread() { return meta_reads; }

std::optional<MediaOutboxItem> read_item(const fs::path& meta_path) {
    auto item = read_meta_file(meta_path);
    std::error_code ec;
    if (!item || !fs::is_regular_file(fs::symlink_status(item->data_path, ec))) return std::nullopt;
    return item;
}

std::shared_ptr<const PendingIds> published_pending_ids() {
    ViewFollower& f = follower();
    const int64_t at = f.followed_at.load();
    const bool old = at == 0 || std::chrono::steady_clock::duration(now_ticks() - at) >= kPendingViewAge;
    if (old || f.stale.load()) start_listing();
    auto view = index::media_id_view();
    if (at == 0 || !view->known()) return nullptr;
    return view;
}

void note_changed() {
    index::note_write();
    start_listing();
}

void reset_pending_view_for_tests() {
    ViewFollower& f = follower();
    f.generation.fetch_add(1);
    f.followed_at.store(0);
}

fs::path sibling(const fs::path& data_path, std::string_view ext) {
    const std::string name = data_path.filename().string();
    const size_t dot = name.rfind('.');
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    return data_path.parent_path() / (stem + "." + std::string(ext));
}

util::Result<fs::path> dir() { return sync::outbox_dir(kDirName); }

util::Result<std::vector<MediaOutboxItem>> read_all(const fs::path& folder) {
    std::vector<MediaOutboxItem> out;
    QRV_TRY(scan(folder, out));
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return util::fail("{}: {}", folder.string(), ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return util::fail("{}: {}", folder.string(), ec.message());
        std::error_code sec;
        if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
        if (!it->path().filename().string().starts_with("pair-")) continue;
        QRV_TRY(scan(it->path(), out));
    }
    if (ec) return util::fail("{}: {}", folder.string(), ec.message());
    return out;
}

namespace {

// The outbox folder a writer's folder belongs to: the parent of a pair or pair staging folder.
fs::path outbox_root(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name.starts_with("pair-") || name.starts_with(".pair-staging-") ? folder.parent_path() : folder;
}

}  // namespace

util::Status stage_with(const fs::path& folder, const MediaMeta& meta,
                        const std::function<util::Status(const fs::path&)>& write_data) {
    if (meta.media_client_uuid.empty()) return util::fail("empty media uuid");
    QRV_TRY(HeldMedia(outbox_root(folder)).check(meta));
    const std::string stem = sync::record_file_id(meta.media_client_uuid);
    const fs::path data_path = folder / (stem + "." + std::string(media_extension(meta.content_type)));
    const fs::path meta_path = folder / (stem + ".json");
    const std::string json = MediaMeta::to_json(meta);
    {
        index::OwnChange change(folder);
        QRV_TRY(write_data(data_path));
        change.wrote(data_path);
        QRV_TRY(write_atomic(meta_path, json));
        clear_strikes(data_path);
        change.added(meta_path, meta);
    }
    start_listing();
    return {};
}

util::Status stage(const fs::path& folder, const MediaMeta& meta, crypto::ByteView plaintext) {
    return stage_with(folder, meta, [&](const fs::path& data) { return media::write_sealed_media(data, plaintext); });
}

util::Status stage_from(const fs::path& folder, const MediaMeta& meta, const crypto::PlainSource& source) {
    return stage_with(folder, meta, [&](const fs::path& data) { return media::write_sealed_media(data, source); });
}

void remove_stranded_meta(const fs::path& folder) {
    std::vector<MediaOutboxItem> stranded;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto item = read_meta_file(it->path());
        std::error_code sec;
        if (item && fs::symlink_status(item->data_path, sec).type() == fs::file_type::not_found) {
            stranded.push_back(std::move(*item));
        }
    }
    for (const MediaOutboxItem& item : stranded) remove_item(item.meta_path, item.data_path);
}

void clear_strikes(const fs::path& data_path) {
    std::error_code ec;
    fs::remove(sibling(data_path, "strike"), ec);
}

void remove_item(const fs::path& meta_path, const fs::path& data_path) {
    {
        const fs::path parent = meta_path.parent_path();
        index::OwnChange change(parent);
        std::error_code ec;
        // The data file goes first: a process killed part-way leaves a meta file without its
        // data, which the start-up sweep removes with the rest (remove_stranded_meta), never data
        // that nothing lists.
        fs::remove(data_path, ec);
        fs::remove(sibling(data_path, "part"), ec);
        clear_strikes(data_path);
        fs::remove(meta_path, ec);
        // A pair folder goes only once empty.
        const bool folder_removed = parent.filename().string().starts_with("pair-") && fs::remove(parent, ec);
        change.removed(meta_path, data_path, folder_removed);
    }
    start_listing();
}

bool has_media_for(std::string_view case_client_uuid) {
    auto folder = dir();
    if (!folder) return false;
    return index::has_media_for(*folder, case_client_uuid);
}

std::shared_ptr<const std::unordered_set<std::string>> cases_with_media() {
    auto folder = dir();
    if (!folder) return std::make_shared<const std::unordered_set<std::string>>();
    return index::cases_with_media(*folder);
}

size_t pending_count() {
    auto folder = dir();
    if (!folder) return 0;
    return index::item_count(*folder);
}

}  // namespace cases::media_outbox
