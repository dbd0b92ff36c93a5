#pragma once
// The settings changes that belong to the store itself. The ones named save_* write the file;
// after the set_* ones the caller saves (settings::save_settings) when the change must persist.

#include <cstdint>
#include <optional>

#include "settings/settings.hpp"

namespace settings {

// Records the storage figures the cloud service reported and saves when they changed. With both
// absent it does nothing at all: no lock, no save; figures equal to those held save nothing.
// Within a StorageUsageBatch of the calling thread the save waits for the end of the batch.
void save_storage_usage(std::optional<uint64_t> used_bytes, std::optional<uint64_t> quota_bytes);

// For one thread's series of uploads (a drain pass), each of whose answers reports the figures:
// save_storage_usage on that thread records them in the store at once, and the settings file is
// saved once, at the end of the batch, when they changed. The figures only name what the cloud
// holds and come again with the next upload; a save per upload would write and flush the whole
// settings file thousands of times in a drain after a restore.
class StorageUsageBatch {
public:
    StorageUsageBatch();
    ~StorageUsageBatch();
    StorageUsageBatch(const StorageUsageBatch&) = delete;
    StorageUsageBatch& operator=(const StorageUsageBatch&) = delete;

private:
    friend void save_storage_usage(std::optional<uint64_t>, std::optional<uint64_t>);
    StorageUsageBatch* outer_;
    bool changed_ = false;
};

void set_strip_collapsed(bool collapsed);
void set_case_storage_mode(std::optional<CaseStorageMode> mode);
void set_local_only_mode();

// Sets the mode and saves.
void save_case_storage_mode(std::optional<CaseStorageMode> mode);

}  // namespace settings
