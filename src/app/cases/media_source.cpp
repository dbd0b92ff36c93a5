/*
 * Adapts the case media store to the read-only interface the canvas backdrop uses. Loading bytes
 * goes through the store, while the two presence checks bypass it and look at the views published
 * by the cache and the outbox.
 */
#include "app/cases/media_source.hpp"

#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"

namespace app {

namespace {

class CaseMediaSource final : public canvas_background::MediaSource {
public:
    explicit CaseMediaSource(std::shared_ptr<MediaStore> store) : store_(std::move(store)) {}

    util::Result<std::vector<std::uint8_t>> load_media_bytes(const std::string& media_id,
                                                             const std::optional<std::string>& case_client_uuid,
                                                             const std::optional<std::string>& external_id,
                                                             std::string_view kind) const override {
        // The store takes the server id first and the media id third, unlike this interface; three
        // of the arguments are strings or optional strings, so check the order when changing
        // either. A missing case uuid is passed as an empty string.
        return store_->load_media_bytes(external_id, case_client_uuid.value_or(std::string()), media_id,
                                        std::string(kind));
    }
    bool is_cached(const std::string& media_id) const override {
        // With no view published the item counts as not cached; the outbox check below treats
        // missing ids the same way.
        auto view = cases::media_cache::published_view();
        return view && view->contains(media_id);
    }
    bool in_media_outbox(const std::string& media_id) const override {
        auto ids = cases::media_outbox::published_pending_ids();
        return ids && ids->contains(media_id);
    }

private:
    // Shared ownership keeps the store alive for as long as a backdrop holds this source.
    std::shared_ptr<MediaStore> store_;
};

}  // namespace

std::shared_ptr<const canvas_background::MediaSource> case_media_source(std::shared_ptr<MediaStore> store) {
    return std::make_shared<CaseMediaSource>(std::move(store));
}

}  // namespace app
