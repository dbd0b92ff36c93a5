/*
 * Answers the canvas backdrop's questions about its pictures from the case media store: a
 * stateless adapter passes each one on to the store, its cache or its outbox, and callers hold it
 * only through the shared interface pointer.
 */
#include "app/backdrop_case_media.hpp"

#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/outbox.hpp"

namespace app {

namespace {

class CaseBackdropMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<std::uint8_t>> load_media_bytes(const std::string& media_id,
                                                             const std::optional<std::string>& case_client_uuid,
                                                             const std::optional<std::string>& external_id,
                                                             std::string_view kind) const override {
        // The store takes the external id first and the media id third, the reverse of this
        // method's parameters; both case ids are optional strings, so mind the order.
        auto bytes = QRV_TRY(cases::media::load_media_bytes(external_id, case_client_uuid, media_id, kind));
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    bool is_cached(const std::string& media_id) const override { return cases::media_cache::is_cached(media_id); }
    bool in_media_outbox(const std::string& media_id) const override {
        return cases::media_outbox::find_pending_media(media_id).has_value();
    }
};

}  // namespace

std::shared_ptr<const canvas_background::MediaSource> case_backdrop_media() {
    return std::make_shared<CaseBackdropMedia>();
}

}  // namespace app
