// Registry of named threads: the full name of every thread that named itself or that
// spawn_named is starting, for logs and tests. The OS only keeps 15 bytes of a thread name, so
// the registry is the one place where "cases-problem-redrain" stays whole.

#include <pthread.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "util/background_job.hpp"
#include "util/utf8.hpp"

namespace util {
namespace {

struct Registry {
    std::mutex mutex;
    std::uint64_t next_key = 0;
    // Every registered name by its key: those of running threads and those of threads about to
    // start, which spawn_named registers before creating them.
    std::map<std::uint64_t, std::string> names;
    // The key of each running thread that has a name.
    std::map<std::thread::id, std::uint64_t> keys;
};

// Never destroyed: threads may still end (and unregister) while static objects are torn down.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

// The calling thread's entry, removed when the thread ends, however it was named.
struct OwnEntry {
    std::optional<std::uint64_t> key;
    ~OwnEntry() {
        if (!key) return;
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.names.erase(*key);
        r.keys.erase(std::this_thread::get_id());
    }
};

thread_local OwnEntry own_entry;

// Makes `key` the calling thread's entry; the registry's mutex is held.
void take_entry(Registry& r, std::uint64_t key) {
    if (own_entry.key && *own_entry.key != key) r.names.erase(*own_entry.key);
    r.keys[std::this_thread::get_id()] = key;
    own_entry.key = key;
}

void set_os_name(std::string_view name) {
    // Failure only loses the name in tools such as top; the registry still has it.
    (void)pthread_setname_np(pthread_self(), os_thread_name(name).c_str());
}

constexpr std::size_t kOsNameMax = 15;  // pthread names hold 16 bytes with the terminator

}  // namespace

std::string os_thread_name(std::string_view full) {
    return std::string(full.substr(0, utf8::floor_char_boundary(full, kOsNameMax)));
}

void set_current_thread_name(std::string_view name) {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const std::uint64_t key = own_entry.key ? *own_entry.key : r.next_key++;
        r.names[key] = std::string(name);
        take_entry(r, key);
    }
    set_os_name(name);
}

std::uint64_t reserve_thread_name(std::string name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const std::uint64_t key = r.next_key++;
    r.names.emplace(key, std::move(name));
    return key;
}

void adopt_thread_name(std::uint64_t key) {
    std::string name;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.names.find(key);
        if (it == r.names.end()) return;
        name = it->second;
        take_entry(r, key);
    }
    set_os_name(name);
}

void drop_thread_name(std::uint64_t key) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.names.erase(key);
}

std::string current_thread_name() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto key = r.keys.find(std::this_thread::get_id());
    if (key == r.keys.end()) return std::string();
    const auto it = r.names.find(key->second);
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
