// A one-line field of the case forms with a rewrite, typed into in a GUI context: what one frame
// brings in (fast typing, a paste) is rewritten before the field's limit cuts it.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "support/headless_imgui.hpp"
#include "ui/widgets/limited_field.hpp"

namespace {

class LimitedField : public ::testing::Test {
protected:
    void frame(ui::Rewrite rewrite, size_t max_chars) {
        gui_.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 400});
            ImGui::Begin("form");
            ui::take_focus(focus_);
            ui::limited_field("##field", value_, max_chars, 200.0f, nullptr, false, rewrite);
            ImGui::End();
        });
    }

    test_support::HeadlessImGui gui_;
    std::string value_;
    bool focus_ = true;
};

TEST_F(LimitedField, SeparatorsOfOneFrameDoNotCostTheLastCharacters) {
    const struct {
        const char* typed;
        ui::Rewrite rewrite;
        size_t max_chars;
        const char* kept;
    } cases[] = {
        {"abc-1d23", ui::Rewrite::Plate, 7, "ABC1D23"},
        {"ABC-1234", ui::Rewrite::Plate, 7, "ABC1234"},
        {" xyz 9k88 ", ui::Rewrite::Plate, 7, "XYZ9K88"},
        {"abc-1d234", ui::Rewrite::Plate, 7, "ABC1D23"},  // too long still ends at the limit
        {"123.456 km", ui::Rewrite::Digits, 6, "123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        value_.clear();
        focus_ = true;
        frame(c.rewrite, c.max_chars);
        frame(c.rewrite, c.max_chars);
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);  // all of it in one frame
        frame(c.rewrite, c.max_chars);
        EXPECT_EQ(value_, c.kept);
        ImGui::ClearActiveID();
        frame(c.rewrite, c.max_chars);
    }
}

}  // namespace
