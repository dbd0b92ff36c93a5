#pragma once
// Libraries loaded when first used. The program's executable does not list its large optional
// libraries (video, SVG, HTTP, key store, zip, the encrypted database) as needed at start-up;
// instead each function it calls from them is a small stub that, on its first call, loads the
// library, looks the function up and from then on jumps straight to it. So the loader's work for
// those libraries moves from the start of the process to the first use, which for most of them
// happens on a worker or not at all in a session. Tests link the libraries as usual.
//
// The stubs (one per function, per processor architecture) call qrv_lazy_resolve with their
// descriptor; a library that cannot be loaded, or lacks the function, ends the process with a
// message, as the loader itself would have at start-up.

#include <cstdint>

namespace platform {

// What a stub hands to the resolver: where it keeps the function's address, the library's file
// name (its soname) and the function's name.
struct LazySymbol {
    void** slot;
    const char* library;
    char name[1];  // NUL-terminated, as long as it needs
};

}  // namespace platform

// Loads the symbol's library (once per library), stores the function's address in its slot and
// returns it.
extern "C" void* qrv_lazy_resolve(const platform::LazySymbol* symbol);
