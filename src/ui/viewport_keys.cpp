#include "ui/viewport_keys.hpp"

#include <imgui_internal.h>

#include <map>
#include <mutex>

namespace app {

namespace {

// Down-at-last-poll of the two keys, per GUI context. The entry goes with its context: a
// shutdown hook removes it, so a later context at the same address starts empty.
struct KeyMemory {
    bool escape_down = false;
    bool enter_down = false;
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

bool viewport_key_pressed(ImGuiKey key) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr || (key != ImGuiKey_Escape && key != ImGuiKey_Enter)) return false;
    const ImGuiIO& io = ImGui::GetIO();
    const bool down = key == ImGuiKey_Escape ? key_down(io, ImGuiKey_Escape)
                                             : key_down(io, ImGuiKey_Enter) || key_down(io, ImGuiKey_KeyPadEnter);
    bool was_down = false;
    {
        std::lock_guard lock(g_mutex);
        KeyMemory& m = memory_of(ctx);
        bool& slot = key == ImGuiKey_Escape ? m.escape_down : m.enter_down;
        was_down = slot;
        slot = down;
    }
    if (!down || was_down) return false;
    return window_may_have_focus();
}

}  // namespace app
