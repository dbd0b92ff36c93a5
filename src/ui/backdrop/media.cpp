/*
 * Answers for the canvas backdrop while no case is open: a load fails with an error and both quick
 * checks say no, so callers hold a usable source instead of testing for null.
 */
#include "ui/backdrop/media.hpp"

namespace canvas_background {
namespace {

class NoCaseMedia final : public MediaSource {
public:
    util::Result<std::vector<std::uint8_t>> load_media_bytes(const std::string&, const std::optional<std::string>&,
                                                             const std::optional<std::string>&,
                                                             std::string_view) const override {
        return util::fail("no case open");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }
};

}  // namespace

// The class holds no data, so separate instances are interchangeable.
std::shared_ptr<const MediaSource> no_case_media() { return std::make_shared<NoCaseMedia>(); }

}  // namespace canvas_background
