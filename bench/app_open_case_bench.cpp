// The open-case browser with many vehicles while the user types a search: the time of each
// frame of the browser window (layout, filtering and drawing into the draw lists, on a GUI
// context without a renderer) and the time from a keystroke to the filtered list.
//
// Usage: app_open_case_bench [multiplier]   (2,000 vehicles times the multiplier; default 1)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/browser_rows.hpp"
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
    for (int i = 0; i < 5; ++i) frame();  // focus and first layout

    // Typing, one character per frame, cleared and typed again a few times.
    const std::string typed = "abc 1 fiat ana";
    std::vector<double> frames;
    std::vector<double> filters;
    for (int round = 0; round < 5; ++round) {
        for (char c : typed) {
            io.AddInputCharacter(static_cast<unsigned>(c));
            const auto t0 = Clock::now();
            frame();
            frames.push_back(ms(Clock::now() - t0));
            const auto f0 = Clock::now();
            const auto matched = ui::open_case_dialog::matching_rows(d.vehicles, d.search);
            filters.push_back(ms(Clock::now() - f0));
            (void)matched;
        }
        // The box cleared and focused again, as the clear button leaves it.
        ImGui::ClearActiveID();
        d.search.clear();
        d.focus_search = true;
        frame();
    }
    // Idle frames with the full list (scrolled to the middle).
    std::vector<double> idle;
    for (int i = 0; i < 60; ++i) {
        const auto t0 = Clock::now();
        frame();
        idle.push_back(ms(Clock::now() - t0));
    }
    const Figures typing = summarise(frames);
    const Figures filter = summarise(filters);
    const Figures rest = summarise(idle);
    std::printf("vehicles: %zu (rows built in %.2f ms)\n", count, rows_ms);
    std::printf("browser frame while typing: mean %.3f ms, worst %.3f ms (%zu frames)\n", typing.mean, typing.worst,
                frames.size());
    std::printf("keystroke to filtered list: mean %.3f ms, worst %.3f ms\n", filter.mean, filter.worst);
    std::printf("browser frame, full list: mean %.3f ms, worst %.3f ms\n", rest.mean, rest.worst);
    std::printf("search text at the end: \"%s\"\n", d.search.c_str());
    ImGui::DestroyContext();
    return 0;
}
