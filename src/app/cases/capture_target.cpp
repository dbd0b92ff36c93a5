/*
 * Provides a capture target without state that reports no open case and answers every save with an
 * error, whatever it is given.
 */
#include "app/cases/capture_target.hpp"

namespace app {
namespace {

class NoCaseOpen final : public CaseCaptureTarget {
public:
    bool case_open() const override { return false; }
    util::Result<SavedCaptureIds> save_to_case(CaptureImages, bool, bool) override { return util::fail("no case open"); }
};

}  // namespace

std::shared_ptr<CaseCaptureTarget> no_case_open() { return std::make_shared<NoCaseOpen>(); }

}  // namespace app
