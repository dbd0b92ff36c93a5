// Registry of named threads: the full name of every thread that named itself, keyed by its
// thread id, for logs and tests. The OS only keeps 15 bytes of a thread name, so the registry is
// the one place where "cases-problem-redrain" stays whole.

#include <pthread.h>

#include <map>
#include <mutex>

#include "util/background_job.hpp"
#include "util/utf8.hpp"

namespace util {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::thread::id, std::string> names;
};

// Never destroyed: threads may still end (and unregister) while static objects are torn down.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// Removes the calling thread's entry when the thread ends, however it was named.
struct Unregister {
    bool armed = false;
    ~Unregister() {
        if (!armed) return;
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.names.erase(std::this_thread::get_id());
    }
};

thread_local Unregister unregister_at_exit;

constexpr std::size_t kOsNameMax = 15;  // pthread names hold 16 bytes with the terminator

}  // namespace

std::string os_thread_name(std::string_view full) {
    return std::string(full.substr(0, utf8::floor_char_boundary(full, kOsNameMax)));
}

void set_current_thread_name(std::string_view name) {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.names[std::this_thread::get_id()] = std::string(name);
    }
    unregister_at_exit.armed = true;
    // Failure only loses the name in tools such as top; the registry still has it.
    (void)pthread_setname_np(pthread_self(), os_thread_name(name).c_str());
}

std::string current_thread_name() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.names.find(std::this_thread::get_id());
    return it == r.names.end() ? std::string() : it->second;
}

std::vector<std::string> running_thread_names() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    out.reserve(r.names.size());
    for (const auto& [id, name] : r.names) out.push_back(name);
    return out;
}

}  // namespace util
