#include "ui/widgets/viewport_keys.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace app {

namespace {

// Down-at-last-poll of the two keys and the presses the window delivered for this frame, per
// GUI context. The entry goes with its context: a shutdown hook removes it, so a later context
// at the same address starts empty.
struct KeyMemory {
    bool escape_down = false;
    bool enter_down = false;
    bool escape_queued = false;
    bool enter_queued = false;
};

std::mutex g_mutex;
std::map<ImGuiContext*, KeyMemory> g_memory;

void forget_context(ImGuiContext* ctx, ImGuiContextHook*) {
    std::lock_guard lock(g_mutex);
    g_memory.erase(ctx);
}

KeyMemory& memory_of(ImGuiContext* ctx) {
    auto [it, inserted] = g_memory.try_emplace(ctx);
    if (inserted) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = &forget_context;
        ImGui::AddContextHook(ctx, &hook);
    }
    return it->second;
}

bool key_down(const ImGuiIO& io, ImGuiKey key) {
    const int index = io.KeyMap[key];
    return index >= 0 && index < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[index];
}

// The focus of the window the call is made in; unknown (true) outside any window.
bool window_may_have_focus() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr || g->CurrentWindow == nullptr || g->CurrentWindow->IsFallbackWindow) return true;
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
}

}  // namespace

void note_window_key_presses(std::span<const int> key_codes) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr) return;
    const ImGuiIO& io = ImGui::GetIO();
    const auto is = [&](int code, ImGuiKey key) { return io.KeyMap[key] >= 0 && code == io.KeyMap[key]; };
    std::lock_guard lock(g_mutex);
    KeyMemory& m = memory_of(ctx);
    m.escape_queued = std::ranges::any_of(key_codes, [&](int c) { return is(c, ImGuiKey_Escape); });
    m.enter_queued = std::ranges::any_of(
        key_codes, [&](int c) { return is(c, ImGuiKey_Enter) || is(c, ImGuiKey_KeyPadEnter); });
}

bool viewport_key_pressed(ImGuiKey key) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr || (key != ImGuiKey_Escape && key != ImGuiKey_Enter)) return false;
    // A window without the keyboard neither gets the press nor uses it up: with several dialogs
    // open, each polls in every frame, and the press belongs to the one that has the focus.
    if (!window_may_have_focus()) return false;
    const ImGuiIO& io = ImGui::GetIO();
    const bool down = key == ImGuiKey_Escape ? key_down(io, ImGuiKey_Escape)
                                             : key_down(io, ImGuiKey_Enter) || key_down(io, ImGuiKey_KeyPadEnter);
    bool was_down = false;
    bool queued = false;
    {
        std::lock_guard lock(g_mutex);
        KeyMemory& m = memory_of(ctx);
        bool& slot = key == ImGuiKey_Escape ? m.escape_down : m.enter_down;
        was_down = slot;
        slot = down;
        // The queued press goes to the first poll, as the key state does.
        bool& queued_slot = key == ImGuiKey_Escape ? m.escape_queued : m.enter_queued;
        queued = std::exchange(queued_slot, false);
    }
    // A queued press is one the key state also shows (down now, up before) unless the key went
    // up again within the frame: either way it is one press.
    return queued || (down && !was_down);
}

}  // namespace app
