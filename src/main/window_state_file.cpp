/*
 * Moves ImGui's settings between its current context and a file, with text as the form in between.
 * ImGui is touched only on the calling thread; a worker gets a finished copy of the text and does
 * just the disk write, one write at a time.
 */
#include "main/window_state_file.hpp"

#include <imgui.h>

#include <mutex>
#include <string>
#include <thread>

#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/logging.hpp"

namespace qrv_main {
namespace {

// Saves run one at a time, so the newest text is renamed last.
std::mutex& save_mutex() {
    static std::mutex m;
    return m;
}

void write_state(const std::filesystem::path& path, const std::string& text) {
    std::lock_guard lock(save_mutex());
    if (auto st = util::write_file_atomic(path, text, 0600); !st) {
        util::logger("main").warn("window state: {}", st.error());
    }
}

}  // namespace

void load_window_state(const std::filesystem::path& path) {
    auto text = util::read_file(path, kMaxWindowStateBytes);
    if (!text) return;  // first start, or a file that is not ours
    ImGui::LoadIniSettingsFromMemory(text->data(), text->size());
}

void save_window_state(const std::filesystem::path& path, bool force, bool wait) {
    ImGuiIO& io = ImGui::GetIO();
    if (!force && !io.WantSaveIniSettings) return;
    // ImGui leaves this flag for the application to clear; left set, every later call would save
    // again.
    io.WantSaveIniSettings = false;
    size_t size = 0;
    const char* data = ImGui::SaveIniSettingsToMemory(&size);
    // The returned buffer belongs to ImGui and is reused, so the text is copied before a worker
    // outlives this call.
    std::string text(data, size);
    if (wait) {
        // Waits for a save already writing, then writes on this thread.
        write_state(path, text);
        return;
    }
    std::thread t = util::spawn_named("window-state-save", [path, text = std::move(text)] { write_state(path, text); });
    if (t.joinable()) {
        t.detach();
    } else {
        write_state(path, text);
    }
}

}  // namespace qrv_main
