// The edit-vehicle dialog opened from the case browser's vehicle list through the program's real
// window on a private X server: a real click on a vehicle's pencil brings the dialog up in front
// of the browser with the keyboard in its plate field, so that typing changes the plate and
// Enter saves it (the change reaches the cloud).

#include "support/browser_world.hpp"

#include <cmath>

#include "ui/case_forms/edit_vehicle_dialog.hpp"
#include "ui/open_case/window.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace {

using test_support::BrowserWorld;
using test_support::dialog_prefix;
using test_support::display_index;
using test_support::drawn_text;

TEST_F(BrowserWorld, TheEditVehicleDialogComesUpInFrontWithTheKeyboardInThePlateField) {
    std::vector<Step> steps = open_vehicle_steps();
    steps.resize(1);  // the vehicle list, not the vehicle
    steps.push_back(until(
        [](app::App& a) { return a.open_case_dialog.load_state == ui::LoadState::Ready && !a.open_case_dialog.vehicles.empty(); },
        "the vehicle list"));
    steps.push_back(settle(5));
    steps.push_back([](app::App&, app::FrameContext& f) {
        const auto titles = drawn_text("ABC1D23");
        if (titles.empty()) return false;
        for (const ImRect& pencil : drawn_text("\u270E")) {
            if (pencil.Min.x > titles[0].Max.x && std::fabs(pencil.GetCenter().y - titles[0].GetCenter().y) < 8.0f) {
                test_support::click_at(f.window(), pencil.GetCenter());
                return true;
            }
        }
        return false;
    });
    steps.push_back(until([](app::App& a) { return a.dialogs.edit_vehicle.open; }, "the dialog opened"));
    steps.push_back(settle(10));
    steps.push_back([](app::App& a, app::FrameContext& f) {
        const std::string editor = dialog_prefix(ui::edit_vehicle_dialog::kViewportId, "edit-vehicle-title");
        const std::string browser = dialog_prefix(ui::open_case_dialog::kViewportId, "open-case-title");
        EXPECT_GT(display_index(editor), display_index(browser)) << "the dialog is behind the browser";
        const ImGuiWindow* keyboard = GImGui->NavWindow;
        EXPECT_TRUE(keyboard != nullptr && std::string_view(keyboard->RootWindow->Name).starts_with(editor))
            << "the keyboard is in " << (keyboard != nullptr ? keyboard->Name : "no window");
        EXPECT_EQ(a.dialogs.edit_vehicle.plate, "ABC1D23");
        // The plate field has the keyboard: its text selected away, then a new plate typed.
        test_support::press_keys(f.window(), {"ctrl+a", "BackSpace"});
        return true;
    });
    steps.push_back(settle(5));
    steps.push_back([](app::App&, app::FrameContext& f) {
        test_support::type_text(f.window(), "xyz9k88");
        return true;
    });
    steps.push_back(until([](app::App& a) { return a.dialogs.edit_vehicle.plate == "XYZ9K88"; }, "the typed plate"));
    steps.push_back([](app::App&, app::FrameContext& f) {
        test_support::press_keys(f.window(), {"Return"});
        return true;
    });
    steps.push_back(until([](app::App& a) { return !a.dialogs.edit_vehicle.open; }, "Enter saved the vehicle"));
    steps.push_back(until(
        [&](app::App&) {
            for (const auto& r : cloud_.requests()) {
                if (r.method == "POST" && r.target == "/cases/vehicles/veh-1" &&
                    r.body.find("XYZ9K88") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        "the new plate sent to the cloud"));
    const size_t total = steps.size();
    EXPECT_EQ(run(std::move(steps)), total);
}

}  // namespace
