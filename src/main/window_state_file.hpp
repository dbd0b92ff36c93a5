#pragma once
// The GUI toolkit's window state (`app.ron` in the configuration folder). The toolkit would read
// and write it itself with plain stdio: a FIFO at the path would block the start, and the file
// would be created with the umask's mode. Here it is read as a regular file only, with a size
// limit, and written privately (0600) through a temporary file on a worker.

#include <cstdint>
#include <filesystem>

namespace qrv_main {

// The largest window state read: a few lines per window the program ever showed.
inline constexpr std::uint64_t kMaxWindowStateBytes = 1u << 20;

// Loads the state into the current GUI context; a missing or refused file changes nothing.
void load_window_state(const std::filesystem::path& path);

// When the context asks for a save (or `force`), writes its state. The write runs on the worker
// "window-state-save" unless `wait` is set (the last save before the program ends).
void save_window_state(const std::filesystem::path& path, bool force = false, bool wait = false);

}  // namespace qrv_main
