#pragma once
// The program's case media store, with the user's switch to local-only storage made at one step
// of a save while the save's job runs (as a click in another window, or in this one, lands in
// that moment): right after the step's first call.

#include <atomic>
#include <memory>

#include "app/cases/media_store.hpp"
#include "settings/store.hpp"

namespace app {

class SwitchingMediaStore final : public MediaStore {
public:
    // The step after whose first call the storage mode becomes local-only.
    enum class Step : uint8_t { Stage, StoreFile, LoadBytes };

    explicit SwitchingMediaStore(Step step) : step_(step) {}

    [[nodiscard]] bool switched() const { return switched_; }

    util::Result<std::filesystem::path> outbox_dir() override { return store_->outbox_dir(); }
    util::Status stage(const std::filesystem::path& folder, const cases::MediaMeta& meta,
                       std::span<const uint8_t> bytes) override {
        return after(Step::Stage, store_->stage(folder, meta, bytes));
    }
    bool cache_insert(const cases::MediaMeta& meta, std::span<const uint8_t> bytes) override {
        return store_->cache_insert(meta, bytes);
    }
    void start_drain() override { store_->start_drain(); }
    util::Result<std::vector<uint8_t>> load_media_bytes(const std::optional<std::string>& case_external_id,
                                                        const std::string& case_client_uuid, const std::string& media_id,
                                                        const std::string& kind) override {
        return after(Step::LoadBytes, store_->load_media_bytes(case_external_id, case_client_uuid, media_id, kind));
    }
    util::Status store_and_drain(const cases::MediaMeta& meta, std::span<const uint8_t> bytes, bool local_only) override {
        return store_->store_and_drain(meta, bytes, local_only);
    }
    util::Status store_and_drain_file(const cases::MediaMeta& meta, const std::filesystem::path& plain_file,
                                      bool local_only) override {
        return after(Step::StoreFile, store_->store_and_drain_file(meta, plain_file, local_only));
    }

private:
    template <class T>
    T after(Step step, T result) {
        if (step == step_ && !switched_.exchange(true)) {
            settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        }
        return result;
    }

    Step step_;
    std::atomic<bool> switched_{false};
    std::shared_ptr<MediaStore> store_ = case_media_store();
};

}  // namespace app
