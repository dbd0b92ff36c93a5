/*
 * Wraps libsodium for wiping memory, filling keys and drawing random bytes, starting the library
 * before the first draw.
 */
#include "cases/crypto/sodium.hpp"

#include <cstdio>
#include <cstdlib>

#include <sodium.h>

namespace cases::crypto {

void wipe(void* p, size_t n) {
    if (p != nullptr && n != 0) sodium_memzero(p, n);
}

SecretKey::SecretKey(ByteView bytes) {
    size_t n = bytes.size() < bytes_.size() ? bytes.size() : bytes_.size();
    for (size_t i = 0; i < n; ++i) bytes_[i] = bytes[i];
}

void ensure_sodium() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // fails.
    static const bool ok = [] { return sodium_init() >= 0; }();
    if (!ok) {
        std::fputs("Quorvalen: libsodium failed to initialise\n", stderr);
        std::abort();
    }
}

void random_bytes(void* out, size_t n) {
    ensure_sodium();
    randombytes_buf(out, n);
}

}  // namespace cases::crypto
