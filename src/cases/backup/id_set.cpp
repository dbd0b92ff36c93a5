#include "cases/backup/id_set.hpp"

#include <cstring>

#include "cases/crypto/sodium.hpp"

namespace cases::backup {

IdSet::IdSet() { crypto::random_bytes(key_.data(), key_.size()); }

IdSet::Digest IdSet::digest(std::initializer_list<std::string_view> parts) const {
    crypto::ensure_sodium();
    crypto_generichash_state st;
    crypto_generichash_init(&st, key_.data(), key_.size(), 16);
    for (std::string_view part : parts) {
        unsigned char length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(static_cast<uint64_t>(part.size()) >> (8 * i));
        crypto_generichash_update(&st, length, sizeof length);
        crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(part.data()), part.size());
    }
    unsigned char out[16];
    crypto_generichash_final(&st, out, sizeof out);
    Digest d;
    std::memcpy(&d.a, out, 8);
    std::memcpy(&d.b, out + 8, 8);
    return d;
}

}  // namespace cases::backup
