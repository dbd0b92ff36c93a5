/*
 * Keeps one optional string behind a mutex; readers get a copy, so they do not touch the shared
 * string after unlocking.
 */
#include "util/gpu_adapter_info.hpp"

#include <mutex>

namespace util {

namespace {

std::mutex g_mutex;
std::optional<std::string> g_text;

}  // namespace

bool set_gpu_adapter_info(std::string text) {
    std::lock_guard lock(g_mutex);
    if (g_text) return false;
    g_text = std::move(text);
    return true;
}

std::optional<std::string> gpu_adapter_info() {
    std::lock_guard lock(g_mutex);
    return g_text;
}

}  // namespace util
