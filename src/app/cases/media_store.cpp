// The case media store of the program: the media outbox, the media cache, the media drain and
// the media download, behind the interface the save jobs use.

#include "app/cases/media_store.hpp"

#include <thread>

#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/media_drain.hpp"
#include "util/background_job.hpp"

namespace app {

namespace {

namespace fs = std::filesystem;

// Forwards to the outbox, cache, download and sync functions and has no fields, so separate
// instances are interchangeable and destroying one ends no work under way.
class CaseMediaStore final : public MediaStore {
public:
    util::Result<fs::path> outbox_dir() override { return cases::media_outbox::dir(); }

    util::Status stage(const fs::path& folder, const cases::MediaMeta& meta, std::span<const uint8_t> bytes) override {
        return cases::media_outbox::stage(folder, meta, bytes);
    }

    bool cache_insert(const cases::MediaMeta& meta, std::span<const uint8_t> bytes) override {
        // The result is a plain bool, so a caller learns that the insert failed but not why.
        return cases::media_cache::insert(meta, bytes);
    }

    void start_drain() override {
        // The thread body captures nothing, so the drain may outlive this store. Its result is not
        // reported to the caller.
        std::thread t = util::spawn_named("cases-media-drain", [] { cases::sync::drain_media_outbox(); });
        // Detaching a thread that never started would throw, hence the check; in that case no
        // drain runs and what is staged stays for a later pass.
        if (t.joinable()) t.detach();
    }

    util::Result<std::vector<uint8_t>> load_media_bytes(const std::optional<std::string>& case_external_id,
                                                        const std::string& case_client_uuid,
                                                        const std::string& media_id,
                                                        const std::string& kind) override {
        return cases::media::load_media_bytes(case_external_id, case_client_uuid, media_id, kind);
    }

    util::Status store_and_drain(const cases::MediaMeta& meta, std::span<const uint8_t> bytes,
                                 bool local_only) override {
        // The storage mode is the caller's decision, made once for the save; it is passed on and
        // not read again here, so a switch of the setting halfway does not split a save.
        return cases::sync::store_and_drain(meta, bytes, local_only);
    }

    util::Status store_and_drain_file(const cases::MediaMeta& meta, const fs::path& plain_file,
                                      bool local_only) override {
        // A file that cannot be turned into a source ends the call here with its error, before
        // anything is handed to the outbox or the cache.
        const auto source = QRV_TRY(cases::media::plain_file_source(plain_file));
        return cases::sync::store_and_drain_from(meta, source, local_only);
    }
};

}  // namespace

// Makes a new object at each call; callers share one by copying the pointer.
std::shared_ptr<MediaStore> case_media_store() { return std::make_shared<CaseMediaStore>(); }

}  // namespace app
