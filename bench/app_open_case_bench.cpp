// The open-case browser with many vehicles while the user types a search: the time of each
// frame of the browser window (layout, filtering and drawing into the draw lists, on a GUI
// context without a renderer), the time from a keystroke to the filtered list, and idle frames
// (the caret blinking) with the full list and with a search typed. Beside each figure, the
// floor: a plain window listing the same number of one-line rows through a list clipper, its
// frames run alternately with the browser's in the same process.
//
// Usage: app_open_case_bench [multiplier]   (2,000 vehicles times the multiplier; default 1;
//        10 and 100 give 20,000 and 200,000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/browser/rows.hpp"
#include "i18n/messages.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/open_case/window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<cases::VehicleSummary> fleet(size_t n) {
    static const char* makes[] = {"Fiat", "Volkswagen", "Chevrolet", "Ford", "Renault", "Toyota", "Honda"};
    static const char* models[] = {"Uno", "Gol", "Onix", "Ka", "Sandero", "Corolla", "Civic"};
    static const char* owners[] = {"Ana Souza", "João Lima", "Maria Costa", "Pedro Alves", "Lúcia Rocha"};
    std::vector<cases::VehicleSummary> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        cases::VehicleSummary v;
        v.external_id = "veh-" + std::to_string(i);
        char plate[16];
        std::snprintf(plate, sizeof plate, "%c%c%c%zu%c%02zu", 'A' + static_cast<char>(i % 26),
                      'A' + static_cast<char>((i / 26) % 26), 'A' + static_cast<char>((i / 676) % 26), i % 10,
                      'A' + static_cast<char>((i / 10) % 26), i % 100);
        v.plate = plate;
        v.vehicle_make = makes[i % 7];
        v.vehicle_model = models[(i / 7) % 7];
        v.owner_name = owners[i % 5];
        v.problem_count = static_cast<uint32_t>(i % 6);
        char date[32];
        std::snprintf(date, sizeof date, "2024-%02zu-%02zuT%02zu:00:00Z", 1 + i % 12, 1 + i % 28, i % 24);
        v.created_at = date;
        v.updated_at = date;
        out.push_back(std::move(v));
    }
    return out;
}

struct Figures {
    double mean = 0;
    double worst = 0;
};

Figures summarise(const std::vector<double>& v) {
    Figures f;
    for (double x : v) {
        f.mean += x;
        f.worst = std::max(f.worst, x);
    }
    if (!v.empty()) f.mean /= static_cast<double>(v.size());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t multiplier = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const size_t count = 2000 * multiplier;
    i18n::messages::set_locale("en");

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 1000);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    const auto rows_start = Clock::now();
    std::vector<ui::VehicleRow> rows = app::vehicle_rows(fleet(count));
    const double rows_ms = ms(Clock::now() - rows_start);

    ui::OpenCaseDialog d;
    d.open = true;
    d.focus_search = true;
    d.set_vehicles(std::move(rows));
    double now = 0.0;
    auto frame = [&] {
        io.DeltaTime = 1.0f / 60.0f;
        now += 1.0 / 60.0;
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ui::open_case_dialog::kInnerSize);
        ImGui::Begin("Open diagnostic");
        ui::open_case_dialog::BrowserFrame bf;
        ui::open_case_dialog::body(d, now, bf);
        ImGui::End();
        ImGui::Render();
    };
    // The floor, in a context of its own so that the two share no state.
    ImGuiContext* ours = ImGui::GetCurrentContext();
    ImGuiContext* floor_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(floor_context);
    ImGui::GetIO().DisplaySize = io.DisplaySize;
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::SetCurrentContext(ours);
    auto floor_frame = [&] {
        ImGui::SetCurrentContext(floor_context);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ui::open_case_dialog::kInnerSize);
        ImGui::Begin("Floor");
        {
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(d.vehicles.size()));
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    ImGui::TextUnformatted(d.vehicles[static_cast<size_t>(i)].title.c_str());
                }
            }
        }
        ImGui::End();
        ImGui::Render();
        ImGui::SetCurrentContext(ours);
    };
    auto timed = [](auto&& run) {
        const auto t0 = Clock::now();
        run();
        return ms(Clock::now() - t0);
    };
    // Idle frames of the browser, each followed by one of the floor.
    auto idle_frames = [&](std::vector<double>& browser, std::vector<double>& floor) {
        for (int i = 0; i < 60; ++i) {
            browser.push_back(timed(frame));
            floor.push_back(timed(floor_frame));
        }
    };
    for (int i = 0; i < 5; ++i) frame();  // focus and first layout

    // Typing, one character per frame, cleared and typed again a few times.
    const std::string typed = "abc 1 fiat ana";
    std::vector<double> frames;
    std::vector<double> filters;
    std::vector<double> floor_typing;
    for (int round = 0; round < 5; ++round) {
        for (char c : typed) {
            io.AddInputCharacter(static_cast<unsigned>(c));
            frames.push_back(timed(frame));
            floor_typing.push_back(timed(floor_frame));
            const auto f0 = Clock::now();
            ui::open_case_dialog::VehicleFilter fresh;
            const size_t matched = fresh.rows(d.vehicles, d.vehicles_version, d.search).size();
            filters.push_back(ms(Clock::now() - f0));
            (void)matched;
        }
        // The box cleared and focused again, as the clear button leaves it.
        ImGui::ClearActiveID();
        d.search.clear();
        d.focus_search = true;
        frame();
    }
    // Idle frames with the full list, then with a search typed and the box still focused.
    std::vector<double> idle, floor_idle;
    idle_frames(idle, floor_idle);
    for (char c : std::string("fiat")) {
        io.AddInputCharacter(static_cast<unsigned>(c));
        frame();
    }
    std::vector<double> idle_search, floor_idle_search;
    idle_frames(idle_search, floor_idle_search);
    const size_t matched = ui::open_case_dialog::matching_rows(d.vehicles, d.search).size();

    auto line = [](const char* what, const std::vector<double>& ours_ms, const std::vector<double>& floor_ms) {
        const Figures a = summarise(ours_ms);
        const Figures b = summarise(floor_ms);
        std::printf("%-34s mean %7.3f ms, worst %7.3f ms | floor mean %7.3f ms, worst %7.3f ms (%zu frames)\n", what,
                    a.mean, a.worst, b.mean, b.worst, ours_ms.size());
    };
    const Figures filter = summarise(filters);
    std::printf("vehicles: %zu (rows built in %.2f ms)\n", count, rows_ms);
    line("browser frame while typing:", frames, floor_typing);
    line("browser frame idle, full list:", idle, floor_idle);
    line("browser frame idle, search typed:", idle_search, floor_idle_search);
    std::printf("keystroke to filtered list, new list (joins its keys first): mean %.3f ms, worst %.3f ms\n", filter.mean,
                filter.worst);
    std::printf("search text at the end: \"%s\" (%zu rows match)\n", d.search.c_str(), matched);
    ImGui::DestroyContext(floor_context);
    ImGui::DestroyContext(ours);
    return 0;
}
