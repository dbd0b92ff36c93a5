/*
 * Writes single fields into the store and decides when the file is saved. An open
 * StorageUsageBatch is found through a thread-local pointer: save_storage_usage marks the
 * innermost batch instead of saving, and the outermost one saves as it ends.
 */
#include "settings/store_operations.hpp"

#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace settings {

namespace {
thread_local StorageUsageBatch* g_batch = nullptr;
}  // namespace

StorageUsageBatch::StorageUsageBatch() : outer_(g_batch) { g_batch = this; }

// Batches must end in the reverse order of their start, as scoped objects do. A nested one passes
// its mark outward, so two levels still make one save.
StorageUsageBatch::~StorageUsageBatch() {
    g_batch = outer_;
    if (!changed_) return;
    if (outer_ != nullptr) {
        outer_->changed_ = true;
    } else {
        save_settings();
    }
}

void save_storage_usage(std::optional<uint64_t> used_bytes, std::optional<uint64_t> quota_bytes) {
    if (!used_bytes && !quota_bytes) return;
    const bool changed = update([&](Settings& s) {
        // Compared before the assignments below; an absent figure neither counts as a change nor
        // overwrites the one held.
        const bool differs = (used_bytes && s.storage_used_bytes != used_bytes) ||
                             (quota_bytes && s.storage_quota_bytes != quota_bytes);
        if (used_bytes) s.storage_used_bytes = used_bytes;
        if (quota_bytes) s.storage_quota_bytes = quota_bytes;
        return differs;
    });
    if (!changed) return;
    if (g_batch != nullptr) {
        g_batch->changed_ = true;
        return;
    }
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
