// The table of embedded files: it holds exactly the files the program ships, sorted, with
// correct digests, and the lookup follows its rules.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "resources/embedded.hpp"

namespace {

// Every file the program ships, apart from the message catalogues (checked below).
const std::vector<std::string> kShipped = {
    "engine/1-1-other.gif", "engine/1-1.gif",
    "fonts/CaveatBrush-Regular.ttf", "fonts/ComicNeue-Bold.ttf", "fonts/ComicNeue-BoldItalic.ttf",
    "fonts/ComicNeue-Italic.ttf", "fonts/ComicNeue-Regular.ttf", "fonts/DancingScript-Bold.ttf",
    "fonts/DancingScript-Regular.ttf",
    "fonts/DejaVuSans-Bold.ttf", "fonts/DejaVuSans-BoldOblique.ttf", "fonts/DejaVuSans-Oblique.ttf",
    "fonts/DejaVuSans.ttf", "fonts/DejaVuSansMono-Bold.ttf", "fonts/DejaVuSansMono-BoldOblique.ttf",
    "fonts/DejaVuSansMono-Oblique.ttf", "fonts/DejaVuSansMono.ttf", "fonts/DejaVuSerif-Bold.ttf",
    "fonts/DejaVuSerif-BoldItalic.ttf", "fonts/DejaVuSerif-Italic.ttf", "fonts/DejaVuSerif.ttf",
    "fonts/LiberationMono-Bold.ttf", "fonts/LiberationMono-BoldItalic.ttf", "fonts/LiberationMono-Italic.ttf",
    "fonts/LiberationMono-Regular.ttf", "fonts/LiberationSans-Bold.ttf", "fonts/LiberationSans-BoldItalic.ttf",
    "fonts/LiberationSans-Italic.ttf", "fonts/LiberationSans-Regular.ttf", "fonts/LiberationSerif-Bold.ttf",
    "fonts/LiberationSerif-BoldItalic.ttf", "fonts/LiberationSerif-Italic.ttf", "fonts/LiberationSerif-Regular.ttf",
    "fonts/NotoSansSymbols2-Regular.ttf",
    "fonts/Roboto-Bold.ttf", "fonts/Roboto-BoldItalic.ttf", "fonts/Roboto-Italic.ttf", "fonts/Roboto-Regular.ttf",
    "icons/about_us.png", "icons/about_us.svg", "icons/about_us_box.png", "icons/arrow.png", "icons/arrow.svg",
    "icons/camera.png", "icons/camera.svg", "icons/circle.png", "icons/circle.svg", "icons/cloud-new.svg",
    "icons/cloud-off.svg", "icons/cloud-open.svg", "icons/cloud.svg", "icons/delete.png", "icons/delete.svg",
    "icons/engine-icon.png", "icons/engine-icon.svg", "icons/glyph-plus.svg", "icons/glyph-save.svg",
    "icons/glyph-trash.svg", "icons/intermediate-reluctor-wheel-markers.png",
    "icons/intermediate-reluctor-wheel-markers.svg", "icons/lock-open.svg", "icons/lock.svg",
    "icons/logo-text.png", "icons/logo.png", "icons/p_horiz.png", "icons/p_horiz.svg", "icons/p_vert.png",
    "icons/p_vert.svg", "icons/primary-reluctor-wheel-markers.png", "icons/primary-reluctor-wheel-markers.svg",
    "icons/quadric.png", "icons/quadric.svg", "icons/record.svg", "icons/redo.png", "icons/redo.svg",
    "icons/sec_horiz.png", "icons/sec_horiz.svg", "icons/sec_vert.png", "icons/sec_vert.svg",
    "icons/settings.png", "icons/settings.svg", "icons/stop.svg", "icons/text.png", "icons/text.svg",
    "icons/trash.png", "icons/trash.svg", "icons/undo.png", "icons/undo.svg", "icons/vehicle.svg",
    "icons/waves-icon.png", "icons/waves-icon.svg",
    "logo.ico", "splash.png",
    "waves/00.png", "waves/01.png", "waves/02.png", "waves/10.png", "waves/11.png", "waves/12.png",
    "waves/20.png", "waves/21.png", "waves/22.png",
};
// These are kept apart from kShipped because they are expected only when their source folder is
// present.
const std::vector<std::string> kCatalogues = {"i18n/en.ftl", "i18n/es.ftl", "i18n/it.ftl", "i18n/pt_BR.ftl"};

// The catalogues are embedded from assets/i18n once that folder exists in the source tree.
bool catalogues_present() { return std::filesystem::is_directory(QRV_SOURCE_DIR "/assets/i18n"); }

// The catalogues are appended at the end but belong before icons/, since '1' sorts before 'c'. The
// sort restores the byte order, so the result can be compared with the table element by element.
std::vector<std::string> expected_paths() {
    std::vector<std::string> all = kShipped;
    if (catalogues_present()) {
        all.insert(all.end(), kCatalogues.begin(), kCatalogues.end());
    }
    std::sort(all.begin(), all.end());
    return all;
}

TEST(EmbeddedTable, HoldsExactlyTheShippedFilesInByteOrder) {
    std::vector<std::string> paths;
    for (const auto& a : resources::embedded_assets()) {
        paths.emplace_back(a.path);
    }
    // Strictly less also rules out duplicates, which a plain sortedness check would let through.
    for (std::size_t i = 1; i < paths.size(); ++i) {
        // std::string compares bytes as unsigned values, the order the lookup relies on.
        EXPECT_LT(paths[i - 1], paths[i]);
    }
    EXPECT_EQ(paths, expected_paths());
    if (catalogues_present()) {
        // 102 shipped files and 4 catalogues. The fixed number still fails when the table and the
        // lists above are changed together, so a new asset must be counted here too.
        EXPECT_EQ(paths.size(), 106u);
    }
}

TEST(EmbeddedTable, EveryEntryResolvesWithItsOwnBytesAndDigest) {
    // sodium_init() returns 1 when the library was already initialised and a negative value on
    // failure, so anything from 0 up will do.
    ASSERT_GE(sodium_init(), 0);
    // The walk goes over the expected paths and not over the table, so each entry must also be
    // reachable through the lookup.
    for (const auto& path : expected_paths()) {
        SCOPED_TRACE(path);
        const auto f = resources::get_asset(path);
        ASSERT_TRUE(f.has_value());
        EXPECT_FALSE(f->contents.empty());
        std::array<std::uint8_t, 32> digest{};
        // The digest is computed afresh from the bytes handed out, so a stored digest that belongs
        // to other contents fails.
        crypto_hash_sha256(digest.data(), f->contents.data(), f->contents.size());
        EXPECT_EQ(f->sha256, digest);
        EXPECT_TRUE(f->last_modified.has_value());
        // A lookup hands out a view of the program's data, never a copy.
        EXPECT_EQ(resources::get_asset(path)->contents.data(), f->contents.data());
    }
}

TEST(EmbeddedTable, LookupIsExactAndTreatsBackslashAsSlash) {
    const auto logo = resources::get_asset("icons/logo.png");
    ASSERT_TRUE(logo.has_value());
    struct Case {
        const char* path;
        bool found;
    };
    // Apart from the backslash, the path is compared byte for byte: letter case counts, and dots,
    // leading slashes and trailing spaces are neither resolved nor trimmed. The first and last
    // entries of the sorted table are included, along with near misses just beside them and paths
    // beyond both ends, where a search by order most easily goes wrong.
    const Case cases[] = {
        {"icons\\logo.png", true},
        {"Icons/logo.png", false},
        {"./icons/logo.png", false},
        {"icons/logo.PNG", false},
        {"/icons/logo.png", false},
        {"icons/../icons/logo.png", false},
        {"icons/logo", false},       // a prefix of an entry
        {"icons/logo.png2", false},  // an entry is a prefix of it
        {"engine/1-1-other.gif", true},
        {"waves/22.png", true},
        {"", false},
        {"a", false},                 // sorts before the first entry
        {"engine/1-1-other.gi", false},
        {"waves/22.png ", false},     // sorts after the last entry
        {"zzz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(resources::get_asset(c.path).has_value(), c.found);
    }
    // Both spellings must reach the same bytes in memory, not merely equal ones.
    EXPECT_EQ(resources::get_asset("icons\\logo.png")->contents.data(), logo->contents.data());
}

TEST(EmbeddedTable, FontsAreTrueTypeOrOpenTypeFiles) {
    for (const auto& a : resources::embedded_assets()) {
        if (!a.path.starts_with("fonts/")) {
            continue;
        }
        SCOPED_TRACE(std::string(a.path));
        const auto bytes = a.file().contents;
        // The four tag bytes are indexed below, so a shorter file must end the test here.
        ASSERT_GE(bytes.size(), 4u);
        // The tag is stored high byte first: 4F 54 54 4F gives 0x4F54544F. The bytes are widened
        // before the shift because a plain byte becomes a signed int, which a value of 0x80 or
        // more shifted by 24 would overflow.
        const std::uint32_t tag = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                  (std::uint32_t{bytes[2]} << 8) | bytes[3];
        EXPECT_TRUE(tag == 0x00010000u || tag == 0x4F54544Fu /* OTTO */ || tag == 0x74727565u /* true */);
    }
}

TEST(EmbeddedTable, ProgramIconHoldsTenImages) {
    const auto ico = resources::get_asset("logo.ico");
    ASSERT_TRUE(ico.has_value());
    const auto& b = ico->contents;
    // An ICO file starts with a 6-byte header and one 16-byte entry per image, so ten images need
    // at least 166 bytes. This check covers all the indexing of header and entries below.
    ASSERT_GE(b.size(), 6u + 16u * 10u);
    // The header holds three little-endian 16-bit numbers: a reserved 0, the type, where 1 means
    // icon, and the number of images.
    EXPECT_EQ(b[0] | (b[1] << 8), 0);
    EXPECT_EQ(b[2] | (b[3] << 8), 1);
    ASSERT_EQ(b[4] | (b[5] << 8), 10);
    for (int i = 0; i < 10; ++i) {
        // Entry 0 starts at byte 6 and entry 1 at byte 22. Within an entry, the size of the image
        // data is at byte 8 and its offset from the start of the file at byte 12.
        const std::size_t e = 6 + 16 * static_cast<std::size_t>(i);
        const std::uint32_t size = b[e + 8] | (b[e + 9] << 8) | (b[e + 10] << 16) | (std::uint32_t{b[e + 11]} << 24);
        const std::uint32_t offset = b[e + 12] | (b[e + 13] << 8) | (b[e + 14] << 16) | (std::uint32_t{b[e + 15]} << 24);
        // The sum is made in 64 bits: in 32 bits a large offset plus a size could wrap round and
        // pass. It must hold before the image's first bytes are read.
        ASSERT_LE(std::uint64_t{offset} + size, b.size());
        EXPECT_EQ(std::memcmp(b.data() + offset, "\x89PNG", 4), 0) << "image " << i;
    }
}

}  // namespace
