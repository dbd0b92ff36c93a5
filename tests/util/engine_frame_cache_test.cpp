// The engine frame cache file: its validation, its writing and clean-up, and the fallbacks of
// building a store when the GIF or the cache is damaged.

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>

#include "gif_fixture.hpp"
#include "support/temp_dir.hpp"
#include "util/app_version.hpp"
#include "util/engine_frame_cache.hpp"
#include "util/engine_frames.hpp"

// Folder reads that fail part way: while armed, readdir hands out this many entries and then
// fails with EIO, as a folder on a failing disk or network mount does.
std::atomic<int> g_readdir_entries_before_failure{-1};

extern "C" dirent* readdir(DIR* dir) {
    using Readdir = dirent* (*)(DIR*);
    static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
    if (g_readdir_entries_before_failure.load() == 0) {
        errno = EIO;
        return nullptr;
    }
    if (g_readdir_entries_before_failure.load() > 0) g_readdir_entries_before_failure.fetch_sub(1);
    return real(dir);
}

namespace {

using namespace util::gif_reader;

constexpr uint64_t kSourceLength = 1234;
constexpr ScreenSize kScreen{2, 1};

std::vector<uint8_t> valid_file(uint32_t frames = 3) {
    return serialise_frame_cache(gif_fixture::numbered_store(frames), kSourceLength);
}

void put_u32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(EngineFrameCache, RoundTripKeepsFramesAsStored) {
    const FrameStore store = gif_fixture::numbered_store(5);
    const auto parsed = parse_frame_cache(serialise_frame_cache(store, kSourceLength), kSourceLength, kScreen);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->frames, store.frames);
    EXPECT_EQ(parsed->width, 2u);
    EXPECT_EQ(parsed->height, 1u);
    EXPECT_EQ(parsed->frame_size, 8u);
}

TEST(EngineFrameCache, RejectsDamagedOrForeignFiles) {
    const std::vector<uint8_t> good = valid_file();
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        ScreenSize screen = kScreen;
    };
    const std::vector<Case> cases = {
        {"27 bytes", [](auto& f) { f.resize(27); }},
        {"wrong magic", [](auto& f) { f[7] = '2'; }},
        {"other source length", [](auto& f) { f[8] ^= 1; }},
        {"source length high bits", [](auto& f) { f[12] = 1; }},
        {"width 0", [](auto& f) { put_u32(f, 16, 0); }},
        {"height 0", [](auto& f) { put_u32(f, 20, 0); }},
        {"no frames", [](auto& f) { put_u32(f, 24, 0); }},
        {"4097 frames", [](auto& f) { put_u32(f, 24, 4097); }},
        {"record longer than a frame allows", [](auto& f) { put_u32(f, 28, 2 * 1 * 4 + 1025); }},
        {"record past the end", [](auto& f) { f.resize(f.size() - 1); }},
        {"a byte after the last record", [](auto& f) { f.push_back(0); }},
        {"fewer records than counted", [](auto& f) { put_u32(f, 24, 4); }},
        // Sizes that are valid alone but not this GIF's, and products beyond 32 bits: the
        // header never decides how much is allocated or decoded.
        {"sizes other than the GIF's", [](auto& f) { put_u32(f, 16, 1); put_u32(f, 20, 2); }},
        {"width × height beyond 32 bits", [](auto& f) { put_u32(f, 16, 0x10000); put_u32(f, 20, 0x10000); },
         ScreenSize{0x10000, 0x10000}},
        {"width × height above the pixel limit", [](auto& f) { put_u32(f, 16, 65535); put_u32(f, 20, 16385); },
         ScreenSize{65535, 16385}},
    };
    ASSERT_TRUE(parse_frame_cache(good, kSourceLength, kScreen));
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        EXPECT_FALSE(parse_frame_cache(f, kSourceLength, c.screen)) << c.name;
    }
}

TEST(EngineFrameCache, AcceptsRecordsAtTheLengthLimitAndEmpty) {
    FrameStore store = gif_fixture::numbered_store(2);
    store.frames[0] = std::vector<uint8_t>(2 * 1 * 4 + 1024, 7);
    store.frames[1].clear();
    const auto parsed = parse_frame_cache(serialise_frame_cache(store, kSourceLength), kSourceLength, kScreen);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->frames, store.frames);
    // Such frames load but do not decompress: the lookup gives nothing, no crash.
    EXPECT_FALSE(decode_frame(*parsed, 0));
    EXPECT_FALSE(decode_frame(*parsed, 1));
}

TEST(EngineFrameCache, StoreWritesTheFileAndRemovesOtherVersions) {
    test_support::TempDir dir;
    const auto folder = dir / "cache" / "engine-frames";
    std::filesystem::create_directories(folder);
    write_all(folder / "engine_1-1.gif-v1.0.0.bin", {1});
    write_all(folder / "stray.txt", {1});
    write_all(folder / ".tmp-999-engine_1-1.gif-v2.0.0.bin", {1});

    const EngineFrameCache cache(folder, "2.0.0");
    const FrameStore store = gif_fixture::numbered_store(4);
    cache.store("engine/1-1.gif", kSourceLength, store);

    const auto file = folder / "engine_1-1.gif-v2.0.0.bin";
    EXPECT_EQ(cache.path("engine/1-1.gif"), file);
    EXPECT_EQ(read_all(file), serialise_frame_cache(store, kSourceLength));
    EXPECT_FALSE(std::filesystem::exists(folder / "engine_1-1.gif-v1.0.0.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "stray.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".tmp-999-engine_1-1.gif-v2.0.0.bin")) << "same version's suffix";

    const auto loaded = cache.load("engine/1-1.gif", kSourceLength, kScreen);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->frames, store.frames);
    EXPECT_FALSE(cache.load("engine/1-1.gif", kSourceLength + 1, kScreen)) << "another GIF's length";
    EXPECT_FALSE(EngineFrameCache(std::nullopt, "2.0.0").load("engine/1-1.gif", kSourceLength, kScreen));
}

TEST(EngineFrameCache, StoreSurvivesAFolderThatFailsToReadPartWay) {
    test_support::TempDir dir;
    const auto folder = dir / "engine-frames";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 4; ++i) write_all(folder / ("old-" + std::to_string(i) + "-v1.bin"), {1});

    const EngineFrameCache cache(folder, "2");
    const FrameStore store = gif_fixture::numbered_store(2);
    g_readdir_entries_before_failure = 3;
    EXPECT_NO_THROW(cache.store("engine/1-1.gif", kSourceLength, store));
    g_readdir_entries_before_failure = -1;
    EXPECT_EQ(read_all(folder / "engine_1-1.gif-v2.bin"), serialise_frame_cache(store, kSourceLength));
}

TEST(EngineFrameCache, FileNameFlattensTheAssetPath) {
    EXPECT_EQ(frame_cache_file_name("engine/1-1.gif", "4.0.0-beta.19"), "engine_1-1.gif-v4.0.0-beta.19.bin");
    EXPECT_EQ(frame_cache_file_name("a\\b/c", "1"), "a_b_c-v1.bin");
}

TEST(EngineFrameCache, LivesInItsOwnFolderUnderTheCacheRootAndNowhereWithoutOne) {
    EXPECT_EQ(EngineFrameCache::under(std::filesystem::path("/c")).path("engine/1-1.gif"),
              std::filesystem::path("/c/engine-frames") / frame_cache_file_name("engine/1-1.gif", util::kAppVersion));
    EXPECT_EQ(EngineFrameCache::under(util::fail("no cache folder")).path("engine/1-1.gif"), std::nullopt);
}

// Building a store through the cache: a damaged cache is decoded over and replaced; a
// truncated GIF gives no store and writes nothing.
class EngineStoreBuild : public ::testing::Test {
protected:
    test_support::TempDir dir;
    std::filesystem::path folder = dir / "engine-frames";
    std::vector<uint8_t> gif = gif_fixture::make_gif(
        2, 1, {10, 20, 30, 40, 50, 60}, {{0, 0, 2, 1, {0, 1}, -1}, {1, 0, 1, 1, {0}, -1}});

    EngineGifSource source(const std::vector<uint8_t>& bytes) {
        EngineGifSource s{[&bytes](std::string_view name) -> std::optional<std::span<const uint8_t>> {
                              if (name != "engine/x.gif") return std::nullopt;
                              return std::span<const uint8_t>(bytes);
                          },
                          EngineFrameCache(folder, "9")};
        return s;
    }
    std::filesystem::path cache_file() const { return folder / "engine_x.gif-v9.bin"; }
};

TEST_F(EngineStoreBuild, DamagedCacheIsDecodedAgainAndRewritten) {
    const auto first = decode_engine_gif("engine/x.gif", source(gif));
    ASSERT_TRUE(first);
    const auto written = read_all(cache_file());
    ASSERT_FALSE(written.empty());

    for (const size_t keep : {size_t{0}, size_t{20}, written.size() - 3}) {
        write_all(cache_file(), {written.begin(), written.begin() + static_cast<std::ptrdiff_t>(keep)});
        const auto again = decode_engine_gif("engine/x.gif", source(gif));
        ASSERT_TRUE(again) << keep;
        EXPECT_EQ(again->frames, first->frames);
        EXPECT_EQ(read_all(cache_file()), written) << "rebuilt from " << keep << " bytes";
    }
}

TEST_F(EngineStoreBuild, CacheWithCorruptFrameDataLoadsAndTheFrameGivesNothing) {
    ASSERT_TRUE(decode_engine_gif("engine/x.gif", source(gif)));
    auto bytes = read_all(cache_file());
    bytes[28 + 4] ^= 0xff;  // the first frame's zstd magic
    write_all(cache_file(), bytes);
    const auto store = decode_engine_gif("engine/x.gif", source(gif));
    ASSERT_TRUE(store);
    EXPECT_FALSE(decode_frame(*store, 0));
    EXPECT_TRUE(decode_frame(*store, 1));
}

TEST_F(EngineStoreBuild, TruncatedGifGivesNoStoreAndNoCache) {
    const std::vector<uint8_t> cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(gif.size() - 2));
    EXPECT_FALSE(decode_engine_gif("engine/x.gif", source(cut)));
    EXPECT_FALSE(std::filesystem::exists(cache_file()));
    EXPECT_FALSE(decode_engine_gif("engine/missing.gif", source(gif)));
}

}  // namespace
