#include "settings/store_operations.hpp"

#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace settings {

void save_storage_usage(std::optional<uint64_t> used_bytes, std::optional<uint64_t> quota_bytes) {
    if (!used_bytes && !quota_bytes) return;
    update([&](Settings& s) {
        if (used_bytes) s.storage_used_bytes = used_bytes;
        if (quota_bytes) s.storage_quota_bytes = quota_bytes;
    });
    save_settings();
}

void set_strip_collapsed(bool collapsed) {
    update([&](Settings& s) { s.strip_collapsed = collapsed; });
}

void set_case_storage_mode(std::optional<CaseStorageMode> mode) {
    update([&](Settings& s) { s.case_storage_mode = mode; });
}

void set_local_only_mode() {
    update([](Settings& s) { s.case_storage_mode = CaseStorageMode::LocalOnly; });
}

void save_case_storage_mode(std::optional<CaseStorageMode> mode) {
    set_case_storage_mode(mode);
    save_settings();
}

}  // namespace settings
