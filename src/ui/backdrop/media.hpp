#pragma once
// Where the canvas backdrop's image bytes come from: the media of the open case (local media
// cache, pending media outbox, or a download once the server knows the case). The case
// storage fills this in; until a case store is connected, `no_case_media` answers every
// request with "no case open".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace canvas_background {

class MediaSource {
public:
    virtual ~MediaSource() = default;
    // The plaintext bytes of one media item; blocking (disk, decryption, network), so it is
    // only called on worker threads. `kind` is recorded with a downloaded item ("background").
    [[nodiscard]] virtual util::Result<std::vector<std::uint8_t>> load_media_bytes(
        const std::string& media_id, const std::optional<std::string>& case_client_uuid,
        const std::optional<std::string>& external_id, std::string_view kind) const = 0;
    // Quick checks on the UI thread: the item is in the local media cache / in the pending
    // media outbox. They never block: they answer from what workers last published, so an item
    // may show up a moment late (a repaint follows).
    [[nodiscard]] virtual bool is_cached(const std::string& media_id) const = 0;
    [[nodiscard]] virtual bool in_media_outbox(const std::string& media_id) const = 0;
};

[[nodiscard]] std::shared_ptr<const MediaSource> no_case_media();

}  // namespace canvas_background
