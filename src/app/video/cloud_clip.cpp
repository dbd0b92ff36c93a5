// Opening a clip of the open case as the canvas background (step 7 of the frame takes the
// fetch's result): a clip made playable earlier in this run opens at once; a clip in the media
// cache or the media outbox, or one of a delivered case while the network is not known to be
// down, is fetched on "clip-load" while a modal shows the progress and offers to cancel. The
// background shown before stays until the clip is ready.

#include <algorithm>
#include <system_error>

#include <imgui.h>

#include "app/app.hpp"
#include "app/frame/gui_frame.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/sync_counts.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/modal_window.hpp"

namespace app {

namespace {

constexpr uint64_t kOfflineWindowMs = 120'000;
constexpr float kModalWidth = 280.0f;

// A network failure less than two minutes ago (a time in the future counts as now).
bool recently_offline() {
    const uint64_t at = cases::sync::sync_counts().last_network_failure_ms.load();
    if (at == 0) return false;
    const uint64_t now = cases::sync::failure_clock_ms();
    return (now > at ? now - at : 0) < kOfflineWindowMs;
}

// The modal's content; true when the user cancelled.
bool clip_loading_modal() {
    namespace m = i18n::messages;
    ImGui::Dummy({kModalWidth, 0.0f});
    ImGui::TextUnformatted(m::tr_display("cloud-clip-loading").c_str());
    ImGui::Dummy({0.0f, 6.0f});
    const cases::api::MediaDownloadProgress& p = cases::api::media_download_progress();
    const uint64_t received = p.bytes_received.load();
    const uint64_t total = p.bytes_total.load();
    const double mb = static_cast<double>(received) / 1'048'576.0;
    const float animated = -1.0f * static_cast<float>(ImGui::GetTime());
    if (!p.active.load()) {
        ImGui::ProgressBar(animated, {kModalWidth, 0.0f}, "");
    } else if (total > 0) {
        const double fraction = std::min(static_cast<double>(received) / static_cast<double>(total), 1.0);
        const std::string text = fmt::format("{:.0f}% · {:.1f} MB", fraction * 100.0, mb);
        ImGui::ProgressBar(static_cast<float>(fraction), {kModalWidth, 0.0f}, text.c_str());
    } else {
        const std::string text = fmt::format("{:.1f} MB", mb);
        ImGui::ProgressBar(animated, {kModalWidth, 0.0f}, text.c_str());
    }
    ImGui::Dummy({0.0f, 8.0f});
    return ImGui::Button(m::tr_display("cancel").c_str());
}

}  // namespace

void App::open_cloud_clip(const std::string& media_id, std::optional<uint32_t> duration_ms) {
    if (auto it = video.loaded_clips.find(media_id); it != video.loaded_clips.end()) {
        std::error_code ec;
        if (std::filesystem::status(it->second.path, ec).type() == std::filesystem::file_type::regular) {
            panel.background.reset();
            video.pending_open = PendingVideoOpen{it->second.path, it->second.frames, it->second.fps, media_id};
            canvas.set_hint("cloud-clip-loaded");
            return;
        }
        video.loaded_clips.erase(it);
    }
    const auto& c = case_state.current_case;
    if (!c) return;
    ClipFetchRequest request{c->case_uuid, cases::sync::delivered_external_id(c->case_uuid), media_id, duration_ms};
    const auto cached = cases::media_cache::published_view();
    const auto pending = cases::media_outbox::published_pending_ids();
    // The views the workers publish; only before their first publication, the stores themselves.
    const bool local = (cached ? cached->contains(media_id) : cases::media_cache::is_cached(media_id)) ||
                       (pending ? pending->contains(media_id)
                                : cases::media_outbox::find_pending_media(media_id, c->case_uuid).has_value());
    if (!local && (!request.case_external_id || recently_offline())) {
        canvas.set_hint("cloud-clip-unavailable-offline");
        return;
    }
    canvas.set_hint("cloud-clip-loading");
    // A fetch started earlier is dropped with its receiver: its result is lost.
    video.clip_fetch = start_clip_fetch(std::move(request));
    video.clip_fetch_media_id = media_id;
}

void App::poll_cloud_clip(Frame& f) {
    if (!video.clip_fetch.is_running()) return;
    if (auto result = video.clip_fetch.poll()) {
        video.clip_fetch = {};
        if (*result) {
            const LoadedClip& clip = **result;
            video.loaded_clips[video.clip_fetch_media_id] = clip;
            // The background shown so far gives way only now that the clip is ready.
            panel.background.reset();
            video.pending_open = PendingVideoOpen{clip.path, clip.frames, clip.fps, video.clip_fetch_media_id};
            canvas.set_hint("cloud-clip-loaded");
        } else if (result->error() == kClipDownloadCancelled) {
            canvas.set_hint("cloud-clip-cancelled");
        } else {
            canvas.set_hint(recently_offline() ? "cloud-clip-unavailable-offline" : "cloud-clip-failed");
        }
        f.ctx.request_repaint();
        return;
    }
    if (!in_gui_frame()) return;
    bool cancel = false;
    show_modal_window("cloud-clip-loading", i18n::messages::tr_display("cloud-clip-loading"),
                      [&] { cancel = clip_loading_modal(); });
    if (cancel) {
        cases::api::media_download_progress().cancel.store(true);
        video.clip_fetch = {};
        canvas.set_hint("cloud-clip-cancelled");
    }
    // The modal's bar moves while the fetch runs.
    f.ctx.request_repaint();
}

}  // namespace app
