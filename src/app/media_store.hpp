#pragma once
// What the save jobs need of the case media store: the media outbox (items staged sealed for
// upload, singly or as a published pair), the local media cache (local-only storage), the media
// drain that uploads staged items, and the plaintext bytes of an item stored earlier. The jobs
// work through this seam so that they run against a temporary folder in tests.
//
// standin_media_store() implements the folder layout the outbox and the cache share: per item a
// sealed data file "<stem>.<ext>" and a plain meta file "<stem>.json", both written through a
// temporary name and a rename, data first. The media drain and downloads are not part of it:
// the media transfer component plugs in there (start_drain, the download branch of
// load_media_bytes).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cases/media_meta.hpp"
#include "util/result.hpp"

namespace app {

class MediaStore {
public:
    virtual ~MediaStore() = default;
    // The media outbox folder, created when missing.
    [[nodiscard]] virtual util::Result<std::filesystem::path> outbox_dir() = 0;
    // Writes one item sealed into `folder` (the outbox or a pair staging folder).
    [[nodiscard]] virtual util::Status stage(const std::filesystem::path& folder, const cases::MediaMeta& meta,
                                             std::span<const uint8_t> bytes) = 0;
    // Stores the item in the local media cache; true when it is there afterwards.
    [[nodiscard]] virtual bool cache_insert(const cases::MediaMeta& meta, std::span<const uint8_t> bytes) = 0;
    // Starts a pass of the media drain on its own thread ("cases-media-drain").
    virtual void start_drain() = 0;
    // The plaintext of a stored item: the cache, then the outbox, then (with a server id) the
    // cloud.
    [[nodiscard]] virtual util::Result<std::vector<uint8_t>> load_media_bytes(
        const std::optional<std::string>& case_external_id, const std::string& case_client_uuid,
        const std::string& media_id, const std::string& kind) = 0;
    // A new item after the storage mode: outbox and cache with a drain (cloud), or the cache.
    [[nodiscard]] virtual util::Status store_and_drain(const cases::MediaMeta& meta, std::span<const uint8_t> bytes) = 0;
};

// The store under the configuration folder ("cases-media-outbox", "cases-media-cache").
[[nodiscard]] std::shared_ptr<MediaStore> standin_media_store();
// The same layout under `root` (tests, benchmarks).
[[nodiscard]] std::shared_ptr<MediaStore> folder_media_store(std::filesystem::path root);

// "png", "jpg", "mp4" or "bin" after the content type.
[[nodiscard]] const char* media_extension(const std::string& content_type);
// The meta file's text: one compact object, the six keys in field order, duration null when
// absent.
[[nodiscard]] std::string media_meta_json(const cases::MediaMeta& meta);

}  // namespace app
