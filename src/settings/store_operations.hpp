#pragma once
// The settings changes that belong to the store itself. The ones named save_* write the file;
// after the set_* ones the caller saves (settings::save_settings) when the change must persist.

#include <cstdint>
#include <optional>

#include "settings/settings.hpp"

namespace settings {

// Records the storage figures the cloud service reported and saves. With both absent it does
// nothing at all: no lock, no save.
void save_storage_usage(std::optional<uint64_t> used_bytes, std::optional<uint64_t> quota_bytes);

void set_strip_collapsed(bool collapsed);
void set_case_storage_mode(std::optional<CaseStorageMode> mode);
void set_local_only_mode();

// Sets the mode and saves.
void save_case_storage_mode(std::optional<CaseStorageMode> mode);

}  // namespace settings
