#include "cases/sync/hydrate.hpp"

#include <set>
#include <utility>
#include <vector>

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/sync/local_versions.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/server_copy.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "util/background_job.hpp"

namespace cases::sync {
namespace {

class Run {
public:
    Run(util::Sender<HydrateReport> reports, std::shared_ptr<std::atomic<bool>> cancel)
        : reports_(std::move(reports)), cancel_(std::move(cancel)) {}

    HydrateReport run() {
        kick_all_drains();
        if (scan_outboxes() > 0) return HydratePending{};
        if (cancelled()) return HydrateCancelled{};

        auto list = fetch_all_vehicles();
        if (!list) return failed("vehicle list", list.error().debug());
        // Vehicles past the page cap would be wiped from the cloud without a local copy.
        if (list->has_next) return failed("vehicle list", "incomplete list");
        // The deletions waiting now, read once; one queued while the download runs is found by
        // its file as each diagnostic is looked at.
        const LocalVersions versions;
        std::vector<std::string> diagnostics;
        for (const VehicleSummary& v : list->vehicles) {
            if (cancelled()) return HydrateCancelled{};
            auto detail = fetch_vehicle_detail(v.external_id);
            if (!detail) return failed("vehicle detail", detail.error().debug());
            // A diagnostic deleted here is not brought back: its deletion goes to the cloud.
            versions.hide_deleted(*detail);
            for (const ProblemView& p : detail->problems) {
                for (const DiagnosticSummary& d : p.diagnostics) diagnostics.push_back(d.external_id);
            }
        }

        total_ = static_cast<uint32_t>(diagnostics.size());
        std::vector<std::pair<std::string, MediaMeta>> media;
        auto side = media_side();
        std::optional<mirror::MirrorConnection> db;
        for (const std::string& id : diagnostics) {
            if (cancelled()) return HydrateCancelled{};
            auto c = api::fetch_case_detail(id);
            if (!c) return failed("case detail", c.error().debug());
            if (!db) db = cloud_env()->open_mirror();
            if (!db) return failed("case store", "the local case store does not open");
            // Filed unless this computer's version stands over it here, where the cloud's may be
            // older than it; a case whose version stands with none here is filed, as the only
            // version there is (the wipe deletes the cloud's).
            LocalVersions::Copy copy = LocalVersions::Copy::File;
            util::Status stored = mirror::in_write_transaction(*db, [&]() -> util::Status {
                copy = versions.decide(*db, c->client_uuid, c->external_id);
                if (copy == LocalVersions::Copy::File) QRV_TRY(store_server_copy(*db, *c));
                return {};
            });
            if (!stored) return failed("case store", stored.error());
            if (copy == LocalVersions::Copy::Deleted) {
                step();  // deleted here while the download ran
                continue;
            }
            for (MediaMeta& m : c->media_items()) media.emplace_back(id, std::move(m));
            total_ = static_cast<uint32_t>(diagnostics.size() + media.size());
            step();
        }

        // Media the media side is still to upload already live on this machine.
        std::set<std::string> queued;
        for (const MediaMeta& m : side->queued_items()) queued.insert(m.media_client_uuid);
        for (const auto& [case_id, m] : media) {
            if (cancelled()) return HydrateCancelled{};
            if (!side->is_cached(m) && !queued.contains(m.media_client_uuid)) {
                auto bytes = side->download(case_id, m);
                if (!bytes) return failed("media download", bytes.error());
                if (!side->store(case_id, m, std::move(*bytes))) return failed("media store", "local write failed (disk?)");
            }
            step();
        }
        return HydrateDone{total_};
    }

    void send(HydrateReport r) { (void)reports_.send(std::move(r)); }

private:
    bool cancelled() const { return cancel_ && cancel_->load(); }
    static HydrateReport failed(std::string_view step, std::string_view what) {
        return HydrateFailed{fmt::format("{}: {}", step, what)};
    }
    void step() {
        ++done_;
        send(HydrateProgress{done_, total_});
    }

    util::Sender<HydrateReport> reports_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    uint32_t done_ = 0;
    uint32_t total_ = 0;
};

}  // namespace

void hydrate_local_store(util::Sender<HydrateReport> reports, std::shared_ptr<std::atomic<bool>> cancel) {
    Run run(std::move(reports), std::move(cancel));
    run.send(run.run());
    util::request_repaint();
}

}  // namespace cases::sync
