#pragma once
// Background work: a one-shot job on a named thread that reports back through a Channel the
// frame loop polls at the start of each frame. Workers wake the UI with the repaint callback.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace util {

// ---- named threads ----------------------------------------------------------------------

// Names the calling thread: the full name goes into the process registry (for logs and tests);
// the OS name (pthread_setname_np) is cut to 15 bytes at a UTF-8 boundary.
void set_current_thread_name(std::string_view name);
// The full registered name of the calling thread, or "" when it has none.
[[nodiscard]] std::string current_thread_name();
// Full names of the registered threads that are still running.
[[nodiscard]] std::vector<std::string> running_thread_names();

// Starts `fn` on a new thread registered under `name`; the name is removed when `fn` returns.
// A C++ exception escaping `fn` is caught and logged; it never terminates the process.
std::thread spawn_named(std::string name, std::function<void()> fn);

// ---- repaint ----------------------------------------------------------------------------

// Installed once by the GUI (glfwPostEmptyEvent); a no-op until then and in tests.
void set_repaint_callback(std::function<void()> cb);
void request_repaint();

// ---- channel ----------------------------------------------------------------------------
// (The Channel<T> template and BackgroundJob are defined in this header by their implementer.)

}  // namespace util
