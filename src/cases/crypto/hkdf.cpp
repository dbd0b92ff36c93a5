/*
 * Derives keys with HKDF over libsodium's HMAC-SHA-256. Extract condenses salt and keying material
 * into one 32-byte key, and expand stretches that to the length asked for, bound to the info
 * bytes. HMAC states and the last output block are wiped before returning, since they hold
 * key-dependent bytes.
 */
#include "cases/crypto/hkdf.hpp"

#include <algorithm>
#include <array>

#include <sodium.h>

#include "cases/crypto/sodium.hpp"

namespace cases::crypto {

SecretKey hkdf_sha256_extract(ByteView salt, ByteView ikm) {
    ensure_sodium();
    static constexpr std::array<uint8_t, kHkdfHashBytes> kZeroSalt{};
    if (salt.empty()) salt = ByteView(kZeroSalt);
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, salt.data(), salt.size());
    crypto_auth_hmacsha256_update(&st, ikm.data(), ikm.size());
    SecretKey prk;
    crypto_auth_hmacsha256_final(&st, prk.data());
    wipe(&st, sizeof st);
    return prk;
}

util::Result<SecretBytes> hkdf_sha256_expand(ByteView prk, ByteView info, size_t length) {
    ensure_sodium();
    // The block counter is one byte and starts at 1, so 255 blocks of 32 bytes, 8160 in all, is
    // the limit; beyond it the counter would wrap.
    if (length > kHkdfMaxOutput) return util::fail("hkdf: output of {} bytes is longer than 255 blocks", length);
    SecretBytes okm(length);
    std::array<uint8_t, kHkdfHashBytes> block{};
    size_t done = 0;
    for (uint8_t counter = 1; done < length; ++counter) {
        // T(i) = HMAC(PRK, T(i-1) | info | i), with T(0) empty.
        crypto_auth_hmacsha256_state st;
        crypto_auth_hmacsha256_init(&st, prk.data(), prk.size());
        if (counter > 1) crypto_auth_hmacsha256_update(&st, block.data(), block.size());
        crypto_auth_hmacsha256_update(&st, info.data(), info.size());
        crypto_auth_hmacsha256_update(&st, &counter, 1);
        crypto_auth_hmacsha256_final(&st, block.data());
        wipe(&st, sizeof st);
        // The last block may be cut: 80 bytes take 32, 32 and 16 from three blocks.
        size_t n = std::min(block.size(), length - done);
        std::copy_n(block.begin(), n, okm.data() + done);
        done += n;
    }
    wipe(block.data(), block.size());
    return okm;
}

util::Result<SecretBytes> hkdf_sha256(ByteView salt, ByteView ikm, ByteView info, size_t length) {
    SecretKey prk = hkdf_sha256_extract(salt, ikm);
    return hkdf_sha256_expand(prk.view(), info, length);
}

SecretKey hkdf_sha256_key(ByteView salt, ByteView ikm, ByteView info) {
    SecretKey prk = hkdf_sha256_extract(salt, ikm);
    auto okm = hkdf_sha256_expand(prk.view(), info, kKeyBytes);  // 32 bytes never fails
    return SecretKey(okm->view());
}

}  // namespace cases::crypto
