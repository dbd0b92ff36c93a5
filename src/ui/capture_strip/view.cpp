#include "ui/capture_strip/view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "i18n/messages.hpp"
#include "ui/capture_strip/loader.hpp"

namespace ui::capture_strip {

namespace {

constexpr float kTileWidth = 128.0f;
constexpr float kPlaceholderHeight = 84.48f;
constexpr float kGlyphButton = 26.0f;
constexpr float kDeleteInset = 14.0f;
constexpr float kTileGap = 8.0f;
constexpr float kDeleteSize = 18.0f;
constexpr ImU32 kPlaceholderFill = IM_COL32(40, 40, 40, 255);
constexpr ImU32 kClipFill = IM_COL32(28, 28, 28, 255);
constexpr ImU32 kBadgeGlyph = IM_COL32(150, 150, 150, 255);
constexpr ImU32 kBadgeText = IM_COL32(180, 180, 180, 255);
constexpr ImU32 kAccent = IM_COL32(140, 190, 240, 230);
constexpr ImU32 kClipHover = IM_COL32(120, 200, 255, 255);
constexpr ImU32 kDeleteColour = IM_COL32(170, 70, 60, 255);
// "☁", "↑", "▶", "«", "»" in UTF-8.
constexpr const char* kCloud = "\xE2\x98\x81";
constexpr const char* kUpArrow = "\xE2\x86\x91";
constexpr const char* kPlay = "\xE2\x96\xB6";
constexpr const char* kExpand = "\xC2\xAB";
constexpr const char* kCollapse = "\xC2\xBB";

void gap(float h) { ImGui::Dummy({0.0f, h}); }

// The glyph and text of a badge on a tile.
void badge(ImDrawList& dl, ImVec2 min, ImVec2 size, const char* glyph, const std::string& text) {
    const float cx = min.x + size.x * 0.5f;
    paint_centered_text(dl, {cx, min.y + size.y * 0.36f}, glyph, 22.0f, kBadgeGlyph, size.x);
    paint_centered_text(dl, {cx, min.y + size.y * 0.78f}, text, 10.0f, kBadgeText, size.x - 6.0f);
}

void spinner_at(ImDrawList& dl, ImVec2 centre, float radius) {
    const float start = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 2.0 * std::numbers::pi));
    dl.PathClear();
    dl.PathArcTo(centre, radius, start, start + std::numbers::pi_v<float> * 1.5f, 24);
    dl.PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, radius * 0.25f);
}

// The left edge (window coordinates) of the delete glyph of a caption row.
float delete_glyph_left() { return std::max(0.0f, ImGui::GetWindowContentRegionMax().x - kDeleteInset - kDeleteSize); }

// The backdrop mark at the cursor, ending before `right` (screen x): a label that does not fit is
// cut after a whole character and ends in an ellipsis, instead of being cut through a letter, which
// can read as another word.
void backdrop_mark(const std::string& label, float right) {
    const float room = right - ImGui::GetCursorScreenPos().x;
    if (ImGui::CalcTextSize(label.c_str()).x <= room) {
        ImGui::TextUnformatted(label.c_str());
        return;
    }
    const char* ellipsis = ImGui::GetFont()->FindGlyphNoFallback(0x2026) != nullptr ? "\u2026" : "...";
    // The longest run of whole characters that fits with the ellipsis after it.
    std::string shown = ellipsis;
    for (size_t end = 0; end < label.size();) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, label.c_str() + end, label.c_str() + label.size());
        if (n <= 0) break;
        end += static_cast<size_t>(n);
        std::string candidate = label.substr(0, end) + ellipsis;
        if (ImGui::CalcTextSize(candidate.c_str()).x > room) break;
        shown = std::move(candidate);
    }
    ImGui::TextUnformatted(shown.c_str());
}

// The delete glyph at the right of a caption row; true when clicked.
bool delete_glyph(const StripLayout& l, const char* id) {
    const float size = kDeleteSize;
    ImGui::SameLine(delete_glyph_left());
    const bool clicked = ImGui::InvisibleButton(id, {size, size});
    const ImVec2 a = ImGui::GetItemRectMin();
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered()) {
        dl.AddRectFilled(a, {a.x + size, a.y + size}, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", i18n::messages::tr_display("capture-delete-tooltip").c_str());
    }
    const ImVec2 inner{a.x + 2.0f, a.y + 2.0f};
    if (l.in.delete_icon != nullptr && l.in.delete_icon->texture) {
        const resources::IconTexture& icon = *l.in.delete_icon;
        dl.AddImage(icon.texture.imgui_id(), inner, {inner.x + 14.0f, inner.y + 14.0f}, icon.uv0, icon.uv1,
                    kDeleteColour);
    } else {
        paint_centered_text(dl, {a.x + size * 0.5f, a.y + size * 0.5f}, "\xC3\x97", 14.0f, kDeleteColour, size);
    }
    return clicked;
}

// The size a thumbnail is drawn at: fitted into 128 × 128, never enlarged.
ImVec2 fitted_size(const resources::TextureHandle& texture) {
    const float w = static_cast<float>(texture.width());
    const float h = static_cast<float>(texture.height());
    const float scale = std::min({1.0f, kTileWidth / std::max(w, 1.0f), kTileWidth / std::max(h, 1.0f)});
    return {std::max(1.0f, w * scale), std::max(1.0f, h * scale)};
}

// The height of the caption row under a tile.
float caption_height(const StripLayout& l) {
    return 2.0f + std::max(ImGui::GetFrameHeight(), l.in.read_only ? 0.0f : kDeleteSize);
}

// Rebuilds the tile rows when the items, their thumbnails or the caption height changed; in a
// settled strip a frame only compares the media ids.
void keep_rows_current(CaptureStripState& s, const std::vector<StripItem>& items, float caption) {
    TileRows& r = s.rows;
    bool same = r.valid && r.thumbnails_version == s.thumbnails_version && r.thumbnail_count == s.thumbnails.size() &&
                r.caption_height == caption && r.media_ids.size() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i) same = r.media_ids[i] == items[i].media_uuid;
    if (same) return;
    r.media_ids.clear();
    r.tops.assign(1, 0.0f);
    for (const StripItem& item : items) {
        const auto texture = s.thumbnails.find(item.media_uuid);
        const float image = texture == s.thumbnails.end() ? kPlaceholderHeight : fitted_size(texture->second).y;
        r.media_ids.push_back(item.media_uuid);
        r.tops.push_back(r.tops.back() + kTileGap + image + caption);
    }
    r.thumbnails_version = s.thumbnails_version;
    r.thumbnail_count = s.thumbnails.size();
    r.caption_height = caption;
    r.valid = true;
}

// The rows [first, last) that reach into the visible part of the body; `tops` holds the top of
// each row and the end of the last, from `base` (window coordinates).
std::pair<size_t, size_t> visible_rows(const std::vector<float>& tops, float base) {
    const size_t rows = tops.size() - 1;
    const float top = ImGui::GetScrollY() - base;
    const float bottom = top + ImGui::GetWindowHeight();
    // The first row that ends below the visible top; the first that begins below its bottom.
    const auto first = std::upper_bound(tops.begin() + 1, tops.end(), top) - (tops.begin() + 1);
    const auto last = std::lower_bound(tops.begin(), tops.end() - 1, bottom) - tops.begin();
    const size_t f = std::min(static_cast<size_t>(first), rows);
    return {f, std::max(f, std::min(static_cast<size_t>(last), rows))};
}

// Whether a picture of a case the server does not know yet, and not loaded, may still come:
// storage sends to the cloud, and either no load has missed it yet, a save job stores media now,
// or it waits in the media outbox.
bool on_its_way(const StripLayout& l, const std::string& media_id) {
    if (l.in.local_only_storage) return false;
    return !l.state.missing.contains(media_id) || l.in.media_jobs_running ||
           (l.in.media && l.in.media->in_media_outbox(media_id));
}

void capture_tile(StripLayout& l, const StripItem& item, int number) {
    CaptureStripState& s = l.state;
    const bool active = item.background_media_uuid && item.background_media_uuid == l.in.backdrop_key;
    gap(kTileGap);
    ImGui::PushID(item.capture_uuid.c_str());
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 size{kTileWidth, kPlaceholderHeight};
    if (const auto texture = thumbnail(s, item.media_uuid, l.in.upload)) {
        size = fitted_size(*texture);
        if (item.background_media_uuid) {
            if (ImGui::InvisibleButton("thumb", size)) l.select = SelectCapture{item.capture_uuid};
            if (ImGui::IsItemHovered()) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                ImGui::SetTooltip("%s", i18n::messages::tr_display("captures-set-bg-hint").c_str());
            }
        } else {
            ImGui::Dummy(size);
        }
        dl.AddImage(texture->imgui_id(), min, {min.x + size.x, min.y + size.y});
    } else {
        ImGui::Dummy(size);
        dl.AddRectFilled(min, {min.x + size.x, min.y + size.y}, kPlaceholderFill, 4.0f);
        if (s.offline_unavailable.contains(item.media_uuid)) {
            badge(dl, min, size, kCloud, i18n::messages::tr_display("media-offline-unavailable"));
        } else if (s.undecodable.contains(item.media_uuid)) {
            // The picture is here but cannot be shown: nothing is on its way.
        } else if (l.open_case.server_id) {
            spinner_at(dl, {min.x + size.x * 0.5f, min.y + size.y * 0.5f}, 10.0f);
            l.out.animating = true;
        } else if (on_its_way(l, item.media_uuid)) {
            badge(dl, min, size, kUpArrow, i18n::messages::tr_display("media-upload-pending"));
        }
        // Otherwise the picture is missing: the bare placeholder, nothing is on its way.
    }
    if (active) dl.AddRect({min.x - 1.0f, min.y - 1.0f}, {min.x + size.x + 1.0f, min.y + size.y + 1.0f}, kAccent, 4.0f, 0, 2.0f);
    capture_caption(l, item, number, active);
    ImGui::PopID();
}

void clip_tile(StripLayout& l, const StripClip& clip, int number) {
    gap(kTileGap);
    ImGui::PushID(clip.media_uuid.c_str());
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 size{kTileWidth, kPlaceholderHeight};
    const ImVec2 max{min.x + size.x, min.y + size.y};
    if (ImGui::InvisibleButton("clip", size)) l.open_clip = OpenClip{clip.media_uuid, clip.duration_ms};
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetTooltip("%s", i18n::messages::tr_display("clip-tile-hint").c_str());
    // The poster is made by the video playback when it plays the clip (clip_posters).
    if (auto poster = l.state.clip_posters.find(clip.media_uuid); poster != l.state.clip_posters.end()) {
        dl.AddRectFilled(min, max, kClipFill, 4.0f);
        const float w = static_cast<float>(poster->second.width());
        const float h = static_cast<float>(poster->second.height());
        const float scale = std::min({1.0f, size.x / std::max(w, 1.0f), size.y / std::max(h, 1.0f)});
        const ImVec2 p{min.x + (size.x - w * scale) * 0.5f, min.y + (size.y - h * scale) * 0.5f};
        dl.AddImage(poster->second.imgui_id(), p, {p.x + w * scale, p.y + h * scale});
    } else {
        dl.AddRectFilled(min, max, kClipFill, 4.0f);
    }
    bool unavailable = false;
    if (l.in.cloud_unreachable) {
        if (!l.state.clip_local.contains(clip.media_uuid) && l.in.media &&
            (l.in.media->is_cached(clip.media_uuid) || l.in.media->in_media_outbox(clip.media_uuid))) {
            l.state.clip_local.emplace(clip.media_uuid, true);
        }
        unavailable = !l.state.clip_local.contains(clip.media_uuid);
    }
    if (unavailable) {
        badge(dl, min, size, kCloud, i18n::messages::tr_display("media-offline-unavailable"));
    } else {
        const ImVec2 c{min.x + size.x * 0.5f, min.y + size.y * 0.5f};
        dl.AddCircleFilled(c, 16.0f, IM_COL32(0, 0, 0, 150), 24);
        paint_centered_text(dl, {c.x + 1.0f, c.y}, kPlay, 18.0f, IM_COL32(255, 255, 255, 255), size.x);
    }
    if (hovered) {
        dl.AddRect(min, max, kClipHover, 4.0f, 0, 2.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    clip_caption(l, clip, number);
    ImGui::PopID();
}

}  // namespace

bool glyph_button(const char* id, std::string_view glyph, std::string_view tooltip) {
    const bool clicked = ImGui::InvisibleButton(id, {kGlyphButton, kGlyphButton});
    const ImVec2 a = ImGui::GetItemRectMin();
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered()) {
        dl.AddRectFilled(a, {a.x + kGlyphButton, a.y + kGlyphButton}, ImGui::GetColorU32(ImGuiCol_ButtonHovered), 4.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
    }
    paint_centered_text(dl, {a.x + kGlyphButton * 0.5f, a.y + kGlyphButton * 0.5f}, glyph, 16.0f,
                        ImGui::GetColorU32(ImGuiCol_Text), kGlyphButton * 4.0f);
    return clicked;
}

void paint_centered_text(ImDrawList& dl, ImVec2 centre, std::string_view text, float size, ImU32 colour,
                         float max_width) {
    ImFont* font = ImGui::GetFont();
    // Lines that fit: words are added while the line stays within the width.
    std::vector<std::string> lines;
    std::string line;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t space = std::min(text.find(' ', pos), text.size());
        const std::string_view word = text.substr(pos, space - pos);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && font->CalcTextSizeA(size, FLT_MAX, 0.0f, candidate.c_str()).x > max_width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(candidate);
        }
        pos = space + 1;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    const float line_h = size;
    float y = centre.y - line_h * static_cast<float>(lines.size()) * 0.5f;
    for (const std::string& l : lines) {
        const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0.0f, l.c_str());
        dl.AddText(font, size, {centre.x - ext.x * 0.5f, y}, colour, l.c_str());
        y += line_h;
    }
}

void collapsed_view(StripLayout& l) {
    gap(2.0f);
    if (glyph_button("expand", kExpand, i18n::messages::tr_display("strip-expand"))) l.collapsed = false;
    const size_t count = l.open_case.items.size() + l.open_case.clips.size();
    if (count > 0) {
        gap(4.0f);
        const std::string text = std::to_string(count);
        const float w = ImGui::CalcTextSize(text.c_str()).x;
        ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - w) * 0.5f));
        ImGui::TextUnformatted(text.c_str());
    }
}

void header(StripLayout& l) {
    const float y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(y + (kGlyphButton - ImGui::GetTextLineHeight()) * 0.5f);
    ImGui::TextUnformatted(i18n::messages::tr_display("captures-strip-title").c_str());
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - kGlyphButton);
    ImGui::SetCursorPosY(y);
    if (glyph_button("collapse", kCollapse, i18n::messages::tr_display("strip-collapse"))) l.collapsed = true;
}

void capture_strip_body(StripLayout& l) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    const std::vector<StripItem>& items = l.open_case.items;
    const float caption = caption_height(l);
    keep_rows_current(l.state, items, caption);
    // Only the tiles on screen are laid out and ask for their pictures; the others keep their
    // place in the scroll range.
    const std::vector<float>& tops = l.state.rows.tops;
    const float base = ImGui::GetCursorPosY();
    LoadPlan plan{{l.open_case.case_client_uuid, l.open_case.server_id}, l.in.now, {}, std::nullopt};
    const auto [first, last] = visible_rows(tops, base);
    for (size_t i = first; i < last; ++i) {
        ImGui::SetCursorPosY(base + tops[i]);
        plan_load(l.state, plan, items[i].media_uuid);
        capture_tile(l, items[i], static_cast<int>(i) + 1);
    }
    submit_plan(l.state, plan, l.in.media);
    l.out.wake_at = plan.wake_at;
    ImGui::SetCursorPosY(base + tops.back());
    if (!l.open_case.clips.empty()) {
        gap(12.0f);
        gap(3.0f);
        ImGui::Separator();
        gap(3.0f);
        ImGui::TextUnformatted(i18n::messages::tr_display("clips-strip-title").c_str());
        // Clip tiles all have one height.
        const float clip_base = ImGui::GetCursorPosY();
        const float row = kTileGap + kPlaceholderHeight + caption;
        const size_t count = l.open_case.clips.size();
        std::vector<float> clip_tops(count + 1);
        for (size_t i = 0; i <= count; ++i) clip_tops[i] = row * static_cast<float>(i);
        const auto [clip_first, clip_last] = visible_rows(clip_tops, clip_base);
        for (size_t i = clip_first; i < clip_last; ++i) {
            ImGui::SetCursorPosY(clip_base + clip_tops[i]);
            clip_tile(l, l.open_case.clips[i], static_cast<int>(i) + 1);
        }
        ImGui::SetCursorPosY(clip_base + clip_tops.back());
    }
    gap(kTileGap);
    ImGui::PopStyleVar();
}

void capture_caption(StripLayout& l, const StripItem& item, int number, bool active) {
    gap(2.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::Text("#%d", number);
    if (active) {
        ImGui::SameLine(0.0f, 6.0f);
        // The mark stops short of the delete glyph rather than running under it.
        const float right = l.in.read_only ? ImGui::GetWindowContentRegionMax().x : delete_glyph_left() - 4.0f;
        const ImVec2 origin = ImGui::GetWindowPos();
        ImGui::PushClipRect({origin.x, origin.y}, {origin.x + right, origin.y + ImGui::GetWindowHeight() + 1e4f}, true);
        ImGui::PushStyleColor(ImGuiCol_Text, kAccent);
        backdrop_mark(i18n::messages::tr_display("captures-backdrop-active"), origin.x + right);
        ImGui::PopStyleColor();
        ImGui::PopClipRect();
    }
    if (!l.in.read_only && delete_glyph(l, "delete")) {
        l.out.delete_request = StripDeleteRequest{false, item.capture_uuid, item.media_ids};
    }
}

void clip_caption(StripLayout& l, const StripClip& clip, int number) {
    gap(2.0f);
    ImGui::AlignTextToFramePadding();
    // The film-frame emoji lies outside the fonts' 16-bit range: the play glyph marks a clip.
    ImGui::Text("%s #%d", kPlay, number);
    if (!l.in.read_only && delete_glyph(l, "delete")) {
        l.out.delete_request = StripDeleteRequest{true, clip.media_uuid, {clip.media_uuid}};
    }
}

}  // namespace ui::capture_strip
