// An export writes each case's own pictures only. When two cases name one media id, the stores
// hold the first case's item; the later case's capture counts as missing media and nothing is
// written under it, wherever the first case's item waits.

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cases/backup/export.hpp"
#include "cases/backup/package.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cloud_fixture.hpp"
#include "util/uuid.hpp"

namespace {

namespace fs = std::filesystem;
namespace bk = cases::backup;
namespace mc = cases::media_cache;
namespace outbox = cases::media_outbox;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Every entry of a package by name, with its bytes.
std::map<std::string, std::string> entries(const fs::path& package) {
    std::map<std::string, std::string> out;
    int err = 0;
    zip_t* za = zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    // A package that is missing or fails the consistency check gives an empty map, so the caller's
    // content comparisons fail rather than this helper.
    if (za == nullptr) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, i, 0, &st) != 0) continue;
        // The buffer takes the entry's uncompressed size, and a short read replaces it with a
        // marker. An entry that cannot be opened keeps its zero bytes, so neither can equal an
        // expected picture text.
        std::string bytes(st.size, '\0');
        if (zip_file_t* f = zip_fopen_index(za, i, 0)) {
            if (zip_fread(f, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) bytes = "unreadable";
            zip_fclose(f);
        }
        out[st.name] = std::move(bytes);
    }
    // Nothing was changed in the read-only archive, so it is closed without a write.
    zip_discard(za);
    return out;
}

// Puts cases straight into the mirror and derives the media records that tie an item to one case
// and capture. A test can thereby store an item under one case while another case names the same
// media id.
class ExportOwner : public cases_test::CloudTest {
protected:
    // A case of one plate whose captures name `media`, in that order.
    cases::CaseDetail add_case(const std::string& plate, const std::vector<std::string>& media) {
        cases::CaseDetail d;
        d.client_uuid = util::new_uuid_v4();
        d.status = "open";
        d.plate = plate;
        // The date part of this time ends up in the exported file names, as in 001-2024-05-01.png.
        d.created_at = "2024-05-01T10:00:00Z";
        for (const std::string& id : media) {
            cases::CaseCaptureDetail cap;
            // Capture ids are new on each call, so two cases made with the same media id share
            // that id and nothing else.
            cap.client_uuid = util::new_uuid_v4();
            cap.kind = "screenshot";
            cap.media.push_back({id, "screenshot", std::nullopt});
            d.captures.push_back(std::move(cap));
        }
        auto db = cases::cloud_env()->open_mirror();
        // EXPECT is used because an ASSERT cannot return from a function that has a return value.
        EXPECT_TRUE(db);
        EXPECT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        EXPECT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        return d;
    }
    // The case and capture ids come from d, which makes d the owner of whatever is stored with
    // this record. An index past the captures throws through at().
    static cases::MediaMeta meta_of(const cases::CaseDetail& d, size_t capture) {
        const auto& cap = d.captures.at(capture);
        return {cap.media.at(0).client_uuid, d.client_uuid, cap.client_uuid, "screenshot", "image/png", std::nullopt};
    }
};

// The three rounds share one mirror and one set of stores, so each export also holds the cases of
// the rounds before it and the expected counts grow with n.
TEST_F(ExportOwner, ACaptureWhoseItemAnotherCaseHoldsCountsAsMissing) {
    const struct {
        const char* name;
        std::function<void(const cases::MediaMeta&)> put;
    } places[] = {
        {"media cache", [](const cases::MediaMeta& m) { ASSERT_TRUE(mc::insert(m, bytes_of("picture of A"))); }},
        {"outbox", [](const cases::MediaMeta& m) { ASSERT_TRUE(outbox::stage(*outbox::dir(), m, bytes_of("picture of A"))); }},
        {"pair folder",
         [](const cases::MediaMeta& m) {
             // The folder name is built from the media id, and the folder must exist before the
             // item is staged in it.
             const fs::path pair = *outbox::dir() / ("pair-" + cases::sync::record_file_id(m.media_client_uuid) + ".bg");
             fs::create_directories(pair);
             ASSERT_TRUE(outbox::stage(pair, m, bytes_of("picture of A")));
         }},
    };
    int n = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const std::string shared = util::new_uuid_v4();
        const std::string a_plate = "A" + std::to_string(++n);
        const std::string b_plate = "B" + std::to_string(n);
        const auto a = add_case(a_plate, {shared});
        // B names the shared id first and its own picture second, so the missing item comes before
        // the one that is written.
        const auto b = add_case(b_plate, {shared, util::new_uuid_v4()});
        // Only A's record is stored for the shared id; B gets just its own picture.
        place.put(meta_of(a, 0));
        ASSERT_TRUE(mc::insert(meta_of(b, 1), bytes_of("own picture of B")));

        const fs::path target = home_.path() / (a_plate + ".zip");
        auto [tx, rx] = util::make_channel<bk::BackupMsg>();
        std::atomic<bool> cancel{false};
        auto r = bk::export_to_file(target, cancel, tx, bk::system_export_sources());
        ASSERT_TRUE(r) << r.error().text;
        // Each round adds two pictures, A's and B's own, and one missing item, B's capture of the
        // shared id. After the third round that is 6 media and 3 problems.
        EXPECT_EQ(r->media, 2u * n);
        EXPECT_EQ(r->media_problems, 1u * n) << "each case's capture of the shared id is one missing item";

        auto written = entries(target);
        // An absent entry reads as an empty string here and fails the comparison.
        EXPECT_EQ(written[a_plate + "/001-2024-05-01.png"], "picture of A");
        // B's picture belongs to its second capture yet is numbered 001: a missing item uses up no
        // number, which is why no 002 may exist.
        EXPECT_EQ(written[b_plate + "/001-2024-05-01.png"], "own picture of B");
        EXPECT_FALSE(written.contains(b_plate + "/002-2024-05-01.png"));
        auto package = bk::read_package(written[std::string(bk::kDocumentName)]);
        ASSERT_TRUE(package);
        EXPECT_EQ(package->media_missing, 1u * n);
        // The document must not list the shared item under B either, even though B's capture still
        // names its id.
        for (const bk::PackagedMedia& m : package->media) {
            EXPECT_FALSE(m.client_uuid == shared && m.case_client_uuid == b.client_uuid) << m.file;
        }
    }
}

}  // namespace
