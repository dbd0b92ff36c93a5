/*
 * Opens the case mirror on a worker and puts the connection into the handle that other jobs share.
 * The worker keeps the handle's mutex from before the opener runs until a connection is installed,
 * either the opened one or the in-memory replacement. The outcome returns through `store.opening`,
 * the same job the destructor waits on for a limited time.
 */
#include "app/cases/store.hpp"

#include <exception>
#include <utility>

#include "cases/mirror/open.hpp"
#include "util/fatal_error.hpp"
#include "util/logging.hpp"

namespace app {

CaseStore::~CaseStore() {
    if (opening.is_running()) (void)opening.wait_for(kShutdownWorkerWait);
}

void install_in_memory_mirror(cases::mirror::SharedMirror& shared) {
    auto memory = cases::mirror::open_in_memory_mirror();
    if (!memory) util::fatal_error("in-memory sqlite always opens: " + memory.error());
    shared.connection = std::move(*memory);
}

void start_mirror_open(CaseStore& store, MirrorOpener opener, std::function<bool()> data_reset) {
    store.opening = util::BackgroundJob<util::Result<MirrorOpenOutcome>>::start(
        "mirror-open", [shared = store.mirror, opener = std::move(opener),
                        data_reset = std::move(data_reset)]() -> util::Result<MirrorOpenOutcome> {
            std::lock_guard lock(shared->mutex);
            // Starts as a failure, so an empty opener takes the in-memory path like one that
            // failed or threw.
            util::Result<cases::mirror::MirrorConnection> opened = util::fail("no mirror opener");
            try {
                if (opener) opened = opener();
            } catch (const std::exception& e) {
                opened = util::fail("unexpected exception: {}", e.what());
            } catch (...) {
                opened = util::fail("unexpected exception");
            }
            const bool reset = data_reset && data_reset();
            // A successful result without an open connection is also refused, with "no connection"
            // as the reason.
            if (opened && opened->is_open()) {
                shared->connection = std::move(*opened);
                return MirrorOpenOutcome{false, {}, reset};
            }
            const std::string reason = opened ? std::string("no connection") : opened.error();
            util::logger("app::mirror").warn("cases are kept in memory for this run: {}", reason);
            install_in_memory_mirror(*shared);
            return MirrorOpenOutcome{true, reason, reset};
        });
}

}  // namespace app
