#pragma once
// An ImGui context without a renderer: the font atlas with the canvas faces is built on the
// CPU from the embedded fonts, and one frame is open with a full-screen window whose
// draw list the tests paint into.

#include <gtest/gtest.h>
#include <imgui.h>

#include "canvas/font_faces.hpp"

namespace canvas::testing {

class ImGuiFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.IniFilename = nullptr;
        auto faces = add_font_faces(*io.Fonts, embedded_font_files(), 32.0f);
        ASSERT_TRUE(faces) << faces.error();
        faces_ = *faces;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
        ImGui::GetStyle().WindowPadding = ImVec2(0, 0);
        ImGui::GetStyle().WindowBorderSize = 0.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
        dl_ = ImGui::GetWindowDrawList();
    }
    void TearDown() override {
        ImGui::End();
        ImGui::EndFrame();
        ImGui::DestroyContext(ctx_);
    }

    // The vertices added since `from`.
    [[nodiscard]] std::vector<ImDrawVert> vertices_since(int from) const {
        return {dl_->VtxBuffer.Data + from, dl_->VtxBuffer.Data + dl_->VtxBuffer.Size};
    }

    ImGuiContext* ctx_ = nullptr;
    FontFaces faces_;
    ImDrawList* dl_ = nullptr;
};

}  // namespace canvas::testing
