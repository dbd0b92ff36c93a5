#pragma once
// What the save jobs need of the case media store: the media outbox (items staged sealed for
// upload, singly or as a published pair), the local media cache (local-only storage), the media
// drain that uploads staged items, and the plaintext bytes of an item stored earlier. The jobs
// hold it as an interface so that a test can put a failing store in its place.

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
    // A new item after the storage mode its save decided on: the outbox and a drain (cloud), or
    // the cache (`local_only`).
    [[nodiscard]] virtual util::Status store_and_drain(const cases::MediaMeta& meta, std::span<const uint8_t> bytes,
                                                       bool local_only) = 0;
    // The same with the bytes of a plain file, read and sealed a chunk at a time.
    [[nodiscard]] virtual util::Status store_and_drain_file(const cases::MediaMeta& meta,
                                                            const std::filesystem::path& plain_file, bool local_only) = 0;
};

// The store under the configuration folder ("cases-media-outbox", "cases-media-cache").
[[nodiscard]] std::shared_ptr<MediaStore> case_media_store();

}  // namespace app
