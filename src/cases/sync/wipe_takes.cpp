/*
 * Looks up the configuration folder anew on each call and returns with the lock already taken.
 */
#include "cases/sync/wipe_takes.hpp"

#include "cases/config_folder.hpp"

namespace cases::sync {

std::unique_lock<FolderLock> hold_wipe_takes() {
    const auto config = config_folder();
    return std::unique_lock(lock_of_file(config ? *config / kWipeTakesLock : std::filesystem::path()));
}

}  // namespace cases::sync
