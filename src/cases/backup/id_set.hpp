#pragma once
// A set of ids (or of tuples of ids) kept as keyed 64-bit digests (SipHash-2-4) in one flat table
// instead of their texts: a package of many thousand cases needs several such sets at once, and a
// digest costs a fraction of what an id held as a string in a node-based set does. Each set draws
// its own random key, so no text can be chosen to collide with another; two different ids of a
// set of n meet by chance with odds of about n^2 / 2^65.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace cases::backup {

class IdSet {
public:
    IdSet();

    // Whether it was not in the set yet.
    bool insert(std::string_view id) { return insert({id}); }
    bool insert(std::initializer_list<std::string_view> parts);
    [[nodiscard]] bool contains(std::string_view id) const { return contains({id}); }
    [[nodiscard]] bool contains(std::initializer_list<std::string_view> parts) const;
    [[nodiscard]] size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }
    // An empty set under this set's key, so the two can be compared (within).
    [[nodiscard]] IdSet sibling() const;
    // Whether every member of this set is in `other`, a sibling.
    [[nodiscard]] bool within(const IdSet& other) const;

private:
    struct Key {
        unsigned char bytes[16];
    };
    explicit IdSet(const Key& key) : key_(key) {}

    // Each part with its length first, so ("ab", "c") and ("a", "bc") differ; never 0, which marks
    // a free slot.
    [[nodiscard]] uint64_t digest(std::initializer_list<std::string_view> parts) const;
    [[nodiscard]] bool has(uint64_t d) const;
    bool add(uint64_t d);

    Key key_{};
    std::vector<uint64_t> slots_;  // open addressing, linear probing; a power of two long
    size_t count_ = 0;
    mutable std::string scratch_;
};

}  // namespace cases::backup
