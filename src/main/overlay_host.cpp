// The overlay role's system side: settings and messages, the X11 bar and border, the Escape
// key, the recorder's pidfd and the clocks.

#include <thread>

#include "i18n/messages.hpp"
#include "main/overlay_role.hpp"
#include "platform/key_state.hpp"
#include "platform/process.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "screen-recorder/src/recording_border.hpp"
#include "screen-recorder/src/recording_overlay.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace qrv_main {

namespace {

namespace bar = util::recording_overlay;

// Owns the process handle for as long as the watch exists and queries it afresh on each ended()
// call.
class PidWatch final : public ProcessWatch {
public:
    explicit PidWatch(platform::ProcessHandle h) : handle_(std::move(h)) {}
    bool ended() override { return !platform::is_running(handle_); }

private:
    platform::ProcessHandle handle_;
};

// Holds the started border by value, so that run_overlay_role removes it by resetting its
// BorderHandle pointer.
class Border final : public BorderHandle {
public:
    explicit Border(util::recording_border::Border b) : border_(std::move(b)) {}

private:
    util::recording_border::Border border_;
};

// Has no fields of its own: what the bar shows and the stop click live in the recording_overlay
// namespace, which these methods write and read.
class SystemOverlayHost final : public OverlayHost {
public:
    OverlaySettings load_settings() override {
        // The order matters: the settings are loaded before they are read, and the locale is set
        // before tr() looks up the text.
        settings::load_settings();
        const settings::Settings s = settings::get();
        i18n::messages::set_locale(s.locale);
        OverlaySettings out;
        out.preparing_text = i18n::messages::tr("recording-preparing");
        out.capturable = s.recording_overlay_capturable;
        // Stored here because run_overlay_role loads the settings before it first shows the bar.
        bar::capturable.store(out.capturable);
        return out;
    }
    uint32_t monitor_height() override {
        auto size = screen_recorder::primary_monitor_size();
        return size ? size->second : 0;
    }
    std::unique_ptr<ProcessWatch> watch_process(uint32_t pid) override {
        // A larger value would turn negative in the cast, for example 4294967295 into -1. The
        // caller takes null as nothing to watch.
        if (pid == 0 || pid > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) return nullptr;
        auto h = platform::open_process(static_cast<pid_t>(pid));
        if (!h) return nullptr;
        return std::make_unique<PidWatch>(std::move(*h));
    }
    void pump_events() override { bar::pump_events(); }
    void show_message(std::string_view text, int32_t x) override { bar::show_message(text, x); }
    void show_rec(int32_t x, int32_t y, uint32_t elapsed, uint32_t tenths) override {
        // show() receives only the position, so elapsed time, rate and mode must be stored before
        // it is called.
        bar::elapsed_seconds.store(elapsed);
        bar::fps_tenths.store(tenths);
        bar::message_mode.store(false);
        bar::show(x, y);
    }
    // Reading and clearing in one step keeps a click that arrives between the two from being lost.
    bool take_stop_click() override { return bar::stop_clicked.exchange(false); }
    void close_bar() override { bar::close(); }
    bool escape_down() override { return platform::escape_key_down(); }
    std::unique_ptr<BorderHandle> start_border(int32_t x, int32_t y, int32_t w, int32_t h) override {
        return std::make_unique<Border>(util::recording_border::start(x, y, w, h));
    }
    Clock::time_point now() override { return Clock::now(); }
    void sleep(Clock::duration d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

std::unique_ptr<OverlayHost> system_overlay_host() { return std::make_unique<SystemOverlayHost>(); }

}  // namespace qrv_main
