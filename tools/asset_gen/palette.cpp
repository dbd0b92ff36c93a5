/*
 * Reduces a colour histogram to a small palette and maps colours onto it. The constructor sorts
 * colours by frequency, copies the commonest unchanged and divides the others into boxes, each of
 * which contributes its average colour. index_of then searches the finished list and caches its
 * answers, which stay valid because the list no longer changes.
 */
#include "palette.hpp"

#include <algorithm>
#include <limits>

namespace asset_gen {

namespace {

// One distinct colour with its pixel count; channel takes 0 for red, 1 for green and 2 for blue.
struct Entry {
    std::uint32_t rgb;
    std::uint64_t count;
    [[nodiscard]] int channel(int c) const { return static_cast<int>((rgb >> (16 - 8 * c)) & 0xff); }
};

struct Box {
    std::vector<Entry> entries;
    // On equal ranges the earlier channel wins. A box with a single colour has range 0.
    [[nodiscard]] std::pair<int, int> widest() const {  // channel, range
        int best = 0, range = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (const auto& e : entries) {
                lo = std::min(lo, e.channel(c));
                hi = std::max(hi, e.channel(c));
            }
            if (hi - lo > range) {
                range = hi - lo;
                best = c;
            }
        }
        return {best, range};
    }
    // Average weighted by pixel count, rounded to nearest: value 10 three times and 20 once give
    // 12.5, stored as 13. The box must not be empty, or n would be zero.
    [[nodiscard]] Rgb mean() const {
        double sum[3] = {0, 0, 0};
        double n = 0;
        for (const auto& e : entries) {
            for (int c = 0; c < 3; ++c) {
                sum[c] += static_cast<double>(e.channel(c)) * static_cast<double>(e.count);
            }
            n += static_cast<double>(e.count);
        }
        Rgb out{};
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<std::uint8_t>(std::clamp(sum[c] / n + 0.5, 0.0, 255.0));
        }
        return out;
    }
};

}  // namespace

Palette::Palette(const std::unordered_map<std::uint32_t, std::uint64_t>& histogram, std::size_t size) {
    std::vector<Entry> all;
    all.reserve(histogram.size());
    for (const auto& [rgb, count] : histogram) {
        all.push_back({rgb, count});
    }
    // Ties are ordered by colour value, so the result does not depend on the hash map's iteration
    // order.
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return a.count != b.count ? a.count > b.count : a.rgb < b.rgb;
    });
    // The frequent colours stay exact; a quarter of the palette is enough for a flat drawing.
    const std::size_t exact = std::min(all.size(), size / 4);
    // With size 255, up to 63 colours are copied, leaving 192 places for boxes.
    for (std::size_t i = 0; i < exact; ++i) {
        colours_.push_back({static_cast<std::uint8_t>(all[i].rgb >> 16), static_cast<std::uint8_t>(all[i].rgb >> 8),
                            static_cast<std::uint8_t>(all[i].rgb)});
    }
    std::vector<Box> boxes;
    if (all.size() > exact) {
        boxes.push_back({std::vector<Entry>(all.begin() + static_cast<long>(exact), all.end())});
    }
    // Each pass turns one box into two, so the total rises by one and stops at size.
    while (!boxes.empty() && colours_.size() + boxes.size() < size) {
        // Split the box with the widest colour range at its weighted median.
        std::size_t pick = boxes.size();
        int pick_range = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].entries.size() < 2) {
                continue;
            }
            const int r = boxes[i].widest().second;
            if (r > pick_range) {
                pick_range = r;
                pick = i;
            }
        }
        // No box has two colours left to separate, so the palette stays smaller than size.
        if (pick == boxes.size()) {
            break;
        }
        Box& b = boxes[pick];
        const int c = b.widest().first;
        std::sort(b.entries.begin(), b.entries.end(),
                  [c](const Entry& x, const Entry& y) { return x.channel(c) < y.channel(c); });
        std::uint64_t total = 0;
        for (const auto& e : b.entries) {
            total += e.count;
        }
        std::uint64_t acc = 0;
        // Both halves must keep at least one entry, so the loop stops before the last one. Counts
        // 5, 1, 1, 1 cut after the first entry (5 * 2 >= 8); counts 1, 1, 1, 5 cut after the
        // third.
        std::size_t cut = 1;
        for (std::size_t i = 0; i + 1 < b.entries.size(); ++i) {
            acc += b.entries[i].count;
            cut = i + 1;
            if (acc * 2 >= total) {
                break;
            }
        }
        Box rest{std::vector<Entry>(b.entries.begin() + static_cast<long>(cut), b.entries.end())};
        b.entries.resize(cut);
        // This may reallocate boxes and leave b dangling, so b is not used after it.
        boxes.push_back(std::move(rest));
    }
    for (const auto& b : boxes) {
        colours_.push_back(b.mean());
    }
    if (colours_.empty()) {
        // An empty histogram still yields one colour, so index 0 always exists.
        colours_.push_back({0, 0, 0});
    }
}

std::uint8_t Palette::index_of(std::uint32_t rgb) {
    if (const auto it = lookup_.find(rgb); it != lookup_.end()) {
        return it->second;
    }
    const int r = static_cast<int>((rgb >> 16) & 0xff), g = static_cast<int>((rgb >> 8) & 0xff),
              b = static_cast<int>(rgb & 0xff);
    std::size_t best = 0;
    int best_d = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        const int dr = r - colours_[i][0], dg = g - colours_[i][1], db = b - colours_[i][2];
        // Weighted towards green, to which the eye is most sensitive.
        const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // Strict comparison keeps the lowest index on a tie. The largest possible distance, 9 *
        // 255 * 255 = 585225, fits in an int.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    lookup_.emplace(rgb, static_cast<std::uint8_t>(best));
    return static_cast<std::uint8_t>(best);
}

}  // namespace asset_gen
