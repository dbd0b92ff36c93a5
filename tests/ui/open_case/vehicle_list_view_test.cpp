// The browser's vehicle cards in a headless GUI context: all of one height, drawn through a list
// clipper frame after frame, with the list's full height to scroll through and a click reaching
// the card under the pointer wherever the list is scrolled.

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "support/headless_imgui.hpp"
#include "ui/open_case/vehicle_list.hpp"

namespace {

using namespace ui;
using namespace ui::open_case_dialog;

TEST(VehicleListView, ManyCardsScrollAndAClickOpensTheCardUnderThePointer) {
    test_support::HeadlessImGui imgui(ImVec2(800, 600));
    std::vector<VehicleRow> vehicles(2000);
    for (size_t i = 0; i < vehicles.size(); ++i) {
        vehicles[i].id = "v" + std::to_string(i);
        vehicles[i].title = vehicles[i].plate = "P" + std::to_string(i);
        vehicles[i].details = "owner " + std::to_string(i);
    }
    // Every other vehicle matches: the cards follow the rows, not the list's positions.
    std::vector<size_t> rows;
    for (size_t i = 0; i < vehicles.size(); i += 2) rows.push_back(i);

    float stride = 0.0f;
    float scroll_max = 0.0f;
    std::optional<float> scroll_to;
    VehicleListFrame last;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        if (scroll_to) ImGui::SetScrollY(*scroll_to);
        last = vehicle_list(vehicles, rows, std::nullopt);
        stride = vehicle_card_height() + std::max(6.0f, ImGui::GetStyle().ItemSpacing.y);
        scroll_max = ImGui::GetScrollMaxY();
        ImGui::End();
    };
    for (int n = 0; n < 3; ++n) imgui.frame(body);
    EXPECT_EQ(last.matched, rows.size());
    // The content is every card's height, so the scroll bar reaches the last one.
    EXPECT_NEAR(scroll_max + 400.0f, stride * static_cast<float>(rows.size()) + 2.0f * ImGui::GetStyle().WindowPadding.y,
                stride);

    // Scrolled to the 700th card: a click in the top card's middle opens it.
    scroll_to = stride * 700.0f;
    imgui.frame(body);
    scroll_to.reset();
    imgui.frame(body);
    const float top = ImGui::GetStyle().WindowPadding.y;
    imgui.mouse(ImVec2(200.0f, top + vehicle_card_height() * 0.5f), true);
    imgui.frame(body);
    imgui.mouse(ImVec2(200.0f, top + vehicle_card_height() * 0.5f), false);
    imgui.frame(body);
    ASSERT_TRUE(last.outcome);
    const auto* open = std::get_if<vehicle_outcome::OpenVehicle>(&*last.outcome);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->id, "v1400");
}

}  // namespace
