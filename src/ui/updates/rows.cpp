/*
 * Draws the rows of a pending, running or failed update and reports clicks as an optional answer,
 * empty in frames without one. A running update shows one of four states, and a failure is a
 * localised sentence split into plain and link runs that are laid out word by word. Nothing is
 * kept between frames: the caller passes the state each time and acts on the answer. The on_bar
 * flag chooses between fixed bar colours and the theme's text colour.
 */
#include "ui/updates/rows.hpp"

#include <algorithm>
#include <vector>

#include "cases/text_trim.hpp"
#include "i18n/messages.hpp"
#include "settings/format_size.hpp"
#include "ui/widgets/dialog_layout.hpp"

namespace ui::update_view {
namespace {

const ImVec4 kBarRowText{224 / 255.0f, 224 / 255.0f, 224 / 255.0f, 1.0f};
const ImVec4 kBarFailText{236 / 255.0f, 236 / 255.0f, 236 / 255.0f, 1.0f};
const ImVec4 kBarFailLink{174 / 255.0f, 221 / 255.0f, 1.0f, 1.0f};
const ImVec4 kWindowFailLink{20 / 255.0f, 108 / 255.0f, 196 / 255.0f, 1.0f};

ImVec4 theme_text() { return ImGui::GetStyle().Colors[ImGuiCol_Text]; }

void coloured(std::string_view text, ImVec4 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// Only a view: the string it was cut from must live until the runs are drawn.
struct Run {
    std::string_view text;
    bool is_link = false;
};

// The runs word by word, each word with the spaces after it, starting a new line where the
// next word would pass the region's right edge. No space is put between runs.
bool wrapped_runs(const std::vector<Run>& runs, ImVec4 text_colour, ImVec4 link_colour) {
    bool clicked = false;
    // Both edges are window coordinates, as is the running x, so they can be compared directly.
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float left = ImGui::GetCursorPosX();
    float x = left;
    bool first = true;
    for (const Run& run : runs) {
        size_t at = 0;
        while (at < run.text.size()) {
            size_t end = run.text.find(' ', at);
            // The word takes its following spaces along: "See  the " gives "See  " and then "the
            // ", where the search finds nothing more and the end of the run is used.
            end = end == std::string_view::npos ? run.text.size() : run.text.find_first_not_of(' ', end);
            if (end == std::string_view::npos) end = run.text.size();
            const std::string_view word = run.text.substr(at, end - at);
            at = end;
            const float w = ImGui::CalcTextSize(word.data(), word.data() + word.size()).x;
            // The first word is drawn where the cursor is, even if it is too wide. Later ones join
            // the line only if they fit with their trailing spaces; without SameLine, ImGui itself
            // starts a new line.
            if (!first && x + w <= right) {
                ImGui::SameLine(0.0f, 0.0f);
            } else if (!first) {
                x = left;
            }
            first = false;
            x += w;
            if (run.is_link) {
                // Each word is a separate item, so a click on any of them is remembered while the
                // rest are still drawn.
                if (link(word, link_colour)) clicked = true;
            } else {
                coloured(word, text_colour);
            }
        }
    }
    return clicked;
}

}  // namespace

void title_line(const updater::Manifest& m, float size, ImVec4 colour) {
    i18n::MessageArgs args;
    args.set("version", m.version);
    const std::string text = i18n::messages::tr_display("update-available-title", args);
    // The window's font scale is set back to 1 afterwards, not to an earlier value.
    ImGui::SetWindowFontScale(font_scale_for(size));
    coloured(text, colour);
    ImGui::SetWindowFontScale(1.0f);
}

bool link(std::string_view text, ImVec4 colour) {
    coloured(text, colour);
    // The rectangle, hover and click queries all refer to the last item, so nothing may be drawn
    // between the text and them.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine({a.x, b.y}, b, ImGui::GetColorU32(colour));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return ImGui::IsItemClicked();
}

std::optional<UpdatePromptAnswer> cancel_button() {
    const std::string label = i18n::messages::tr_display("cancel");
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    // SameLine joins the row just drawn, so an item must come before this. The position is the
    // right edge less the button's width, but not left of the line's start.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - width, ImGui::GetCursorPosX()));
    return ImGui::Button(label.c_str()) ? std::optional(UpdatePromptAnswer::Cancel) : std::nullopt;
}

std::optional<UpdatePromptAnswer> progress_row(const UpdateProgress& p, bool on_bar) {
    const ImVec4 text = on_bar ? kBarRowText : theme_text();
    const float radius = ImGui::GetTextLineHeight() * 0.5f;
    // Installing is tested first and returns early, which is what leaves out the Cancel button.
    if (p.installing) {
        spinner(radius);
        ImGui::SameLine();
        coloured(i18n::messages::tr_display("update-installing"), text);
        return std::nullopt;
    }
    if (p.reconnecting) {
        spinner(radius);
        ImGui::SameLine();
        i18n::MessageArgs args;
        args.set("attempt", static_cast<int64_t>(p.reconnect_attempt));
        args.set("total", static_cast<int64_t>(p.reconnect_total));
        coloured(i18n::messages::tr_display("update-reconnecting", args), text);
    } else if (p.total > 0) {
        // Receiving 12 of 10 announced bytes gives 1.2, held at a full bar.
        const float fraction = std::min(static_cast<float>(p.downloaded) / static_cast<float>(p.total), 1.0f);
        const std::string sizes = util::format_size(p.downloaded) + " / " + util::format_size(p.total);
        ImGui::ProgressBar(fraction, {220.0f, 0.0f}, sizes.c_str());
    } else {
        spinner(radius);
        ImGui::SameLine();
        coloured(i18n::messages::tr_display("update-downloading") + "\u2026 " + util::format_size(p.downloaded), text);
    }
    return cancel_button();
}

std::optional<UpdatePromptAnswer> failure_message(const std::string& failure, bool on_bar) {
    const ImVec4 text = on_bar ? kBarFailText : theme_text();
    const ImVec4 link_colour = on_bar ? kBarFailLink : kWindowFailLink;
    const std::string body = i18n::messages::tr_display("update-failed-body");
    const size_t open = body.find('[');
    // The closing bracket is searched from the opening one, so an earlier "]" cannot pair with it.
    // Without a pair the whole text is plain and cannot be clicked.
    const size_t close = open == std::string::npos ? std::string::npos : body.find(']', open);
    const std::string_view b = body;
    std::vector<Run> runs;
    if (close != std::string::npos) {
        if (open > 0) runs.push_back({b.substr(0, open)});
        // For "Try [here]." the brackets are at 4 and 9: the runs are "Try ", the link "here" (4
        // characters from 5) and ".".
        runs.push_back({b.substr(open + 1, close - open - 1), true});
        if (close + 1 < b.size()) runs.push_back({b.substr(close + 1)});
    } else {
        runs.push_back({b});
    }
    // The group makes wrapped lines start at its left edge, and lets the hover test below cover
    // the whole message instead of the last word.
    ImGui::BeginGroup();
    const bool clicked = wrapped_runs(runs, text, link_colour);
    ImGui::EndGroup();
    // The "%s" keeps percent signs in the failure text from being read as format codes.
    if (!cases::trim_white_space(failure).empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", failure.c_str());
    if (clicked) return UpdatePromptAnswer::OpenDownloadPage;
    return std::nullopt;
}

}  // namespace ui::update_view
