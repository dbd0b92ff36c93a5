// A multi-line field of the case forms, typed into in a GUI context: long lines wrap at the
// field's width while the text itself never holds the breaks.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <sstream>

#include "support/headless_imgui.hpp"
#include "ui/widgets/limited_field.hpp"

namespace {

constexpr float kFieldWidth = 200.0f;

class WrappingField : public ::testing::Test {
protected:
    void SetUp() override { ImGui::GetIO().KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE; }
    void frame() {
        gui_.frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 400});
            ImGui::Begin("form");
            ui::take_focus(focus_);
            ui::limited_field("##complaint", value_, 40, kFieldWidth, nullptr, true);
            ImGui::End();
        });
    }
    // The text the field shows while it is being edited.
    static std::string shown() {
        const ImGuiInputTextState& st = GImGui->InputTextState;
        std::string out(static_cast<size_t>(st.CurLenA) + 1, '\0');
        ImTextStrToUtf8(out.data(), static_cast<int>(out.size()), st.TextW.Data, st.TextW.Data + st.CurLenW);
        out.resize(std::char_traits<char>::length(out.c_str()));
        return out;
    }

    test_support::HeadlessImGui gui_;
    std::string value_;
    bool focus_ = true;
};

TEST_F(WrappingField, LongTextWrapsAtTheFieldWidthAndIsKeptWithoutBreaks) {
    frame();
    frame();
    const std::string typed = "falha em marcha lenta quando aquecido";  // 37 characters
    ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
    frame();
    EXPECT_EQ(value_, typed);
    const std::string rows = shown();
    EXPECT_NE(rows.find('\n'), std::string::npos) << "the long line wraps: " << rows;
    const float inner = kFieldWidth - ImGui::GetStyle().FramePadding.x * 2;
    std::istringstream lines(rows);
    for (std::string row; std::getline(lines, row);) {
        EXPECT_LE(ImGui::CalcTextSize(row.c_str()).x, inner) << row;
    }

    // The limit counts the text's characters, not the breaks shown.
    ImGui::GetIO().AddInputCharactersUTF8(" e morre");
    frame();
    EXPECT_EQ(value_, typed + " e ");

    gui_.key(GLFW_KEY_BACKSPACE, true);
    frame();
    gui_.key(GLFW_KEY_BACKSPACE, false);
    frame();
    EXPECT_EQ(value_, typed + " e");
}

}  // namespace
