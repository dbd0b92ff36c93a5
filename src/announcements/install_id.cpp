/*
 * Supplies the UUID that event reports carry. install_id prefers a well-formed identifier file,
 * otherwise tries to store a fresh UUID, and falls back to one held in memory. One mutex covers
 * the whole sequence, so two threads of this process cannot each store a different identifier.
 */
#include "announcements/install_id.hpp"

#include <mutex>
#include <optional>

#include "cases/config_folder.hpp"
#include "util/atomic_file.hpp"
#include "util/uuid.hpp"

namespace announcements {
namespace {

// Checks the form only, in lower case. A file with a newline after the UUID has 37 characters,
// fails here and is replaced.
bool looks_like_uuid(const std::string& s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string install_id() {
    // Event threads may ask at the same moment; one of them makes the identifier.
    static std::mutex mutex;
    static std::optional<std::string> this_run;
    std::lock_guard lock(mutex);
    const auto dir = cases::config_folder();
    if (dir) {
        const auto path = *dir / kInstallIdFile;
        if (auto text = util::read_file(path, 256); text && looks_like_uuid(*text)) return *text;
        std::string fresh = util::new_uuid_v4();
        if (util::create_private_dir(*dir) && util::write_file_atomic(path, fresh, 0600)) return fresh;
    }
    // Made once, so that calls which cannot store the file return the same value.
    if (!this_run) this_run = util::new_uuid_v4();
    return *this_run;
}

}  // namespace announcements
