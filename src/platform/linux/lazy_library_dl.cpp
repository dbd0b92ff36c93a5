#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/lazy_library.hpp"

namespace {

[[noreturn]] void fail(const char* what, const char* library, const char* detail) {
    std::fprintf(stderr, "quorvalen: %s %s: %s\n", what, library, detail ? detail : "unknown error");
    std::abort();
}

}  // namespace

extern "C" void* qrv_lazy_resolve(const platform::LazySymbol* symbol) {
    static std::mutex mutex;
    static std::map<std::string, void*> handles;
    void* handle = nullptr;
    {
        std::lock_guard lock(mutex);
        void*& h = handles[symbol->library];
        if (h == nullptr) {
            h = ::dlopen(symbol->library, RTLD_NOW | RTLD_LOCAL);
            if (h == nullptr) fail("cannot load", symbol->library, ::dlerror());
        }
        handle = h;
    }
    void* address = ::dlsym(handle, symbol->name);
    if (address == nullptr) fail("cannot find a function in", symbol->library, symbol->name);
    // An aligned pointer store: a thread racing through the same stub reads the old or the new
    // address, and both lead to the function.
    __atomic_store_n(symbol->slot, address, __ATOMIC_RELEASE);
    return address;
}
