#pragma once
// A set of ids (or of tuples of ids) kept as keyed 128-bit digests instead of their texts. A
// package of many thousand cases needs several such sets at once, and a digest costs a fraction
// of what an id held as a string does. Each set draws its own random key, so no text can be
// chosen to collide with another; two different ids meet by chance with odds of about 2^-128.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <unordered_set>

namespace cases::backup {

class IdSet {
public:
    IdSet();

    // Whether it was not in the set yet.
    bool insert(std::string_view id) { return insert({id}); }
    bool insert(std::initializer_list<std::string_view> parts) { return set_.insert(digest(parts)).second; }
    [[nodiscard]] bool contains(std::string_view id) const { return contains({id}); }
    [[nodiscard]] bool contains(std::initializer_list<std::string_view> parts) const {
        return set_.contains(digest(parts));
    }
    [[nodiscard]] size_t size() const { return set_.size(); }
    // An empty set under this set's key, so the two can be compared (within).
    [[nodiscard]] IdSet sibling() const {
        IdSet s(key_);
        return s;
    }
    // Whether every member of this set is in `other`, a sibling.
    [[nodiscard]] bool within(const IdSet& other) const {
        for (const Digest& d : set_) {
            if (!other.set_.contains(d)) return false;
        }
        return true;
    }
    [[nodiscard]] bool empty() const { return set_.empty(); }

private:
    struct Digest {
        uint64_t a = 0;
        uint64_t b = 0;
        friend bool operator==(const Digest&, const Digest&) = default;
    };
    struct DigestHash {
        size_t operator()(const Digest& d) const { return static_cast<size_t>(d.a); }
    };

    explicit IdSet(const std::array<unsigned char, crypto_generichash_KEYBYTES>& key) : key_(key) {}

    // Each part with its length first, so ("ab", "c") and ("a", "bc") differ.
    [[nodiscard]] Digest digest(std::initializer_list<std::string_view> parts) const;

    std::array<unsigned char, crypto_generichash_KEYBYTES> key_{};
    std::unordered_set<Digest, DigestHash> set_;
};

}  // namespace cases::backup
