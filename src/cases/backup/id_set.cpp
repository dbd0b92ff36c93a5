/*
 * Reduces a tuple of strings to one keyed number and probes a flat table for it; adding and
 * looking up share that step, so the key must stay unchanged while the table holds entries.
 */
#include "cases/backup/id_set.hpp"

#include <sodium.h>

#include "cases/crypto/sodium.hpp"

namespace cases::backup {

static_assert(crypto_shorthash_KEYBYTES == 16 && crypto_shorthash_BYTES == 8);

IdSet::IdSet() { crypto::random_bytes(key_.bytes, sizeof key_.bytes); }

IdSet IdSet::sibling() const { return IdSet(key_); }

uint64_t IdSet::digest(std::initializer_list<std::string_view> parts) const {
    crypto::ensure_sodium();
    // Reused across calls, so even a const lookup writes here and concurrent calls on one set need
    // a lock.
    scratch_.clear();
    for (std::string_view part : parts) {
        for (int i = 0; i < 8; ++i) scratch_.push_back(static_cast<char>(static_cast<uint64_t>(part.size()) >> (8 * i)));
        scratch_ += part;
    }
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(scratch_.data()), scratch_.size(), key_.bytes);
    uint64_t d = 0;
    for (int i = 0; i < 8; ++i) d |= static_cast<uint64_t>(out[i]) << (8 * i);
    return d == 0 ? 1 : d;
}

bool IdSet::has(uint64_t d) const {
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    // Ends because add() leaves a free slot in a non-empty table.
    for (size_t i = static_cast<size_t>(d) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == d) return true;
        if (slots_[i] == 0) return false;
    }
}

bool IdSet::add(uint64_t d) {
    // At most four fifths full, so a probe ends soon.
    if ((count_ + 1) * 5 > slots_.size() * 4) {
        std::vector<uint64_t> old = std::move(slots_);
        // 64 slots take 51 entries: the next add finds 52 * 5 = 260 > 256 and doubles to 128, even
        // if d is already present.
        slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
        // The nested add() calls count the entries again.
        count_ = 0;
        for (uint64_t o : old) {
            if (o != 0) add(o);
        }
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(d) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == d) return false;
        if (slots_[i] == 0) {
            slots_[i] = d;
            ++count_;
            return true;
        }
    }
}

bool IdSet::insert(std::initializer_list<std::string_view> parts) { return add(digest(parts)); }

bool IdSet::contains(std::initializer_list<std::string_view> parts) const { return has(digest(parts)); }

// Compares digests, which match only under the same key; an empty set is within any other.
bool IdSet::within(const IdSet& other) const {
    for (uint64_t d : slots_) {
        if (d != 0 && !other.has(d)) return false;
    }
    return true;
}

}  // namespace cases::backup
