/*
 * Checks how modal::sync_modal_owners arranges window ownership and input while a modal is open,
 * and how it undoes the disabling afterwards. Each test fills an in-memory window list, runs one
 * or more frames and compares the exact sequence of calls made on the window system. The fake also
 * applies those calls to its list, so a later frame starts from the state the earlier one left. A
 * window counts as main-owned when its owner is kMain, and as unowned when it has no owner.
 */
#include "util/modal.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

using modal::Rect;
using modal::WindowId;
using modal::WindowInfo;

constexpr WindowId kMain = 1;

// A window system in memory: calls are logged and applied, so frames can follow each other.
class FakeWindows : public modal::WindowSystem {
public:
    std::vector<WindowInfo> windows;
    std::vector<std::string> calls;

    // Returns a copy, so owner and enabled changes made during a frame do not alter the list the
    // caller is working through.
    std::vector<WindowInfo> list_windows() override { return windows; }
    void set_owner(WindowId window, WindowId owner) override {
        calls.push_back(fmt::format("owner {} <- {}", window, owner));
        // Applied as well as logged; otherwise the next frame would see the window as unowned and
        // put it in place again.
        find(window).owner = owner;
    }
    void set_enabled(WindowId window, bool enabled) override {
        calls.push_back(fmt::format("{} {}", enabled ? "enable" : "disable", window));
        find(window).enabled = enabled;
    }
    WindowInfo& find(WindowId id) {
        for (auto& w : windows) {
            if (w.id == id) return w;
        }
        // An id outside the list fails the test instead of passing unnoticed.
        throw std::runtime_error("unknown window");
    }
    // One frame: returns the calls it made.
    std::vector<std::string> frame(bool modal_open) {
        // Cleared first, so the result holds the calls of this frame alone.
        calls.clear();
        modal::sync_modal_owners(*this, kMain, modal_open);
        return calls;
    }
};

WindowInfo win(WindowId id, std::optional<WindowId> owner, uint32_t w, uint32_t h, bool enabled = true) {
    // Windows made here are visible and sit at the origin; hidden ones, or ones without a
    // rectangle, are written out in full.
    return WindowInfo{id, owner, true, enabled, Rect{0, 0, w, h}};
}

using Calls = std::vector<std::string>;

TEST(SyncModalOwners, DialogWithModalAcrossFrames) {
    FakeWindows fake;
    // The dialog covers 800 × 600 = 480,000 and the modal 300 × 120 = 36,000, so the smaller
    // window goes under the larger.
    fake.windows = {win(kMain, std::nullopt, 1600, 900), win(10, kMain, 800, 600), win(11, std::nullopt, 300, 120)};

    // The modal appears: it is put under the dialog, which stops taking input.
    EXPECT_EQ(fake.frame(true), (Calls{"owner 11 <- 10", "disable 10"}));
    // Next frames: the chain is in place, the dialog stays disabled, nothing is re-owned.
    EXPECT_EQ(fake.frame(true), (Calls{"disable 10"}));
    // The modal closes (hidden): the dialog works again, once.
    fake.find(11).visible = false;
    // Ownership is left as it was; only input is given back, and the next frame finds nothing left
    // to enable.
    EXPECT_EQ(fake.frame(false), (Calls{"enable 10"}));
    EXPECT_EQ(fake.frame(false), Calls{});
}

TEST(SyncModalOwners, OwnershipAndOrderCases) {
    struct Case {
        const char* name;
        std::vector<WindowInfo> windows;
        Calls expected;
    };
    // Visible windows other than the main one are ranked by area, largest first, with main-owned
    // ones ahead on a tie. The second is put under the first, which is then disabled. With 400 ×
    // 300 against 300 × 400 both areas are 120,000, so main-owned 21 leads and 20 goes under it.
    // Once window 61 belongs to 60 no owner changes, and 62 is disabled again although it already
    // was.
    const Case cases[] = {
        {"one extra window does nothing",
         {win(kMain, std::nullopt, 1600, 900), win(10, kMain, 800, 600)}, {}},
        {"hidden windows and the main window are left out",
         {win(kMain, std::nullopt, 1600, 900), win(10, kMain, 800, 600),
          WindowInfo{12, std::nullopt, false, true, Rect{0, 0, 5000, 5000}}},
         {}},
        {"two unowned windows: the larger is put under the main window",
         {win(kMain, std::nullopt, 1600, 900), win(11, std::nullopt, 300, 120), win(10, std::nullopt, 800, 600)},
         {"owner 10 <- 1", "owner 11 <- 10", "disable 10"}},
        {"equal areas keep main-owned windows first",
         {win(kMain, std::nullopt, 1600, 900), win(20, std::nullopt, 400, 300), win(21, kMain, 300, 400)},
         {"owner 20 <- 21", "disable 21"}},
        {"equal areas among main-owned keep listed order",
         {win(kMain, std::nullopt, 1600, 900), win(30, kMain, 200, 200), win(31, kMain, 200, 200), win(32, kMain, 10, 10)},
         {"owner 31 <- 30", "disable 30"}},
        {"an unreadable rectangle counts as area 0",
         {win(kMain, std::nullopt, 1600, 900), WindowInfo{40, kMain, true, true, std::nullopt}, win(41, kMain, 1, 1)},
         {"owner 40 <- 41", "disable 41"}},
        {"areas are 64-bit products",
         // 70000 x 70000 wraps to 605,032,704 in 32 bits, less than 30000 x 30000.
         {win(kMain, std::nullopt, 1600, 900), win(50, kMain, 30000, 30000), win(51, kMain, 70000, 70000)},
         {"owner 50 <- 51", "disable 51"}},
        {"a window owned elsewhere means the chain is in place: main-owned ones are disabled",
         {win(kMain, std::nullopt, 1600, 900), win(60, kMain, 800, 600), win(61, 60, 300, 100),
          win(62, kMain, 500, 500, false), win(63, std::nullopt, 900, 900)},
         {"disable 60", "disable 62"}},
    };
    for (const auto& c : cases) {
        FakeWindows fake;
        fake.windows = c.windows;
        EXPECT_EQ(fake.frame(true), c.expected) << c.name;
    }
}

TEST(SyncModalOwners, NoModalReenablesOnlyMainOwnedWindows) {
    FakeWindows fake;
    fake.windows = {
        win(kMain, std::nullopt, 1600, 900),
        win(10, kMain, 800, 600, false),            // a dialog disabled earlier
        win(11, 10, 300, 100, false),               // disabled, owned by another window
        win(12, std::nullopt, 300, 100, false),     // disabled, unowned
        win(13, kMain, 300, 100, true),             // already enabled
        WindowInfo{14, kMain, false, false, Rect{0, 0, 10, 10}},  // hidden
    };
    // Only window 10 is visible, main-owned and disabled at once; the others each miss one of
    // these conditions.
    EXPECT_EQ(fake.frame(false), (Calls{"enable 10"}));
}

}  // namespace
