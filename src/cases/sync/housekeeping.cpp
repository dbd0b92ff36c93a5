#include "cases/sync/housekeeping.hpp"

#include "cases/backup/staged_media.hpp"
#include "cases/config_folder.hpp"
#include "cases/set_aside.hpp"
#include "cases/sync/media_side.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

// Deletes what the folder holds; the folder itself stays.
void empty_folder(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

}  // namespace

void startup_housekeeping(const crypto::CaseDataKey& key, const fs::path& config_dir) {
    if (key.state == crypto::DataKeyState::Created) {
        for (const char* name : kKeyBoundFolders) {
            const fs::path dir = config_dir / name;
            std::error_code ec;
            if (!fs::exists(dir, ec)) continue;
            if (key.existing_data_found) (void)move_aside(dir);
            else empty_folder(dir);
        }
    }
    media_side()->cache_housekeeping();
}

void media_cache_housekeeping() {
    auto dir = config_folder();
    if (!dir) return;
    startup_housekeeping(crypto::data_key(), *dir);
    // The media of a backup import killed after its commit reach the cache.
    backup::resume_staged_media();
}

}  // namespace cases::sync
