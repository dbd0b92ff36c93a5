#pragma once
// The mirror benchmark's workload, compiled into both halves (SQLCipher and plain SQLite) so
// both run the very same statements: upsert 10,000 cases over 2,000 vehicles, then list the
// vehicles with a plate filter, list them all, and load one vehicle's detail.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"

namespace bench_cases {

inline constexpr int kCases = 10'000;
inline constexpr int kVehicles = 2'000;

struct Figures {
    double upsert_ms = 0;         // per case
    double upsert_nosync_ms = 0;  // per case, synchronous = NORMAL (no flush to disk per commit)
    double list_filtered_ms = 0;  // median
    double list_all_ms = 0;       // median
    double load_detail_ms = 0;    // median
    int failures = 0;
    size_t listed_filtered = 0;
    size_t listed_all = 0;
    size_t detail_problems = 0;
    size_t detail_diagnostics = 0;
};

// Case i belongs to vehicle i % 2000 (its plate written in varying spellings) and to one of
// that vehicle's two problems.
inline cases::CaseDetail make_case(int i) {
    const int v = i % kVehicles;
    cases::CaseDetail d;
    d.client_uuid = fmt::format("7c1e4b2a-0000-4000-8000-{:012}", i);
    d.status = "saved";
    d.plate = (i / kVehicles) % 2 == 0 ? fmt::format("QRV-{:04}", v) : fmt::format("qrv {:04}", v);
    d.vehicle_make = "Volkswagen";
    d.vehicle_model = "Gol 1.6";
    d.owner_name = fmt::format("Owner {}", v);
    d.problem_client_uuid = fmt::format("5b0d9f3e-0000-4000-8000-{:06}{:06}", v, (i / kVehicles) % 2);
    d.problem_label = "Misfire at idle";
    d.vehicle_km = 100'000 + i;
    d.vehicle_distance_unit = "KM";
    d.symptom = "Rough idle, cylinder 3 suspected";
    d.conclusion = "Worn ignition coil";
    d.scanner_codes = "P0303 P0300";
    return d;
}

inline std::vector<cases::CaseDetail> make_cases() {
    std::vector<cases::CaseDetail> all;
    all.reserve(kCases);
    for (int i = 0; i < kCases; ++i) all.push_back(make_case(i));
    return all;
}

// Upserts every case, each in its own transaction as the save jobs do; ms per case.
inline double upsert_all(const cases::mirror::SharedConnection& shared, const std::vector<cases::CaseDetail>& all,
                         int& failures) {
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& d : all) {
        std::lock_guard lock(shared->mutex);
        if (!cases::mirror::upsert_case_rows(shared->connection, d)) ++failures;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kCases;
}

template <class F>
double median_ms(int runs, F&& f) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// `main` runs the whole workload with the mirror's settings; `nosync`, a second fresh mirror,
// repeats only the upserts without a flush per commit, which shows the codec's own cost apart
// from the disk's.
inline Figures run_workload(const cases::mirror::SharedConnection& main, const cases::mirror::SharedConnection& nosync) {
    const auto& shared = main;
    Figures f;
    const std::vector<cases::CaseDetail> all = make_cases();
    f.upsert_ms = upsert_all(shared, all, f.failures);
    (void)nosync->connection.exec("PRAGMA synchronous = NORMAL");
    f.upsert_nosync_ms = upsert_all(nosync, all, f.failures);

    std::vector<cases::VehicleSummary> found;
    f.list_filtered_ms = median_ms(201, [&] { found = cases::mirror::list_vehicles(shared, " qrv-1234 "); });
    f.listed_filtered = found.size();
    std::vector<cases::VehicleSummary> every;
    f.list_all_ms = median_ms(51, [&] { every = cases::mirror::list_vehicles(shared, std::nullopt); });
    f.listed_all = every.size();

    if (!found.empty()) {
        std::optional<cases::VehicleDetail> detail;
        f.load_detail_ms =
            median_ms(201, [&] { detail = cases::mirror::load_vehicle_detail(shared, found[0].external_id); });
        if (detail) {
            f.detail_problems = detail->problems.size();
            for (const auto& p : detail->problems) f.detail_diagnostics += p.diagnostics.size();
        }
    }
    return f;
}

// One line of "key=value" pairs: how the plain half reports to the benchmark.
inline std::string to_line(const Figures& f) {
    return fmt::format("upsert={} nosync={} filtered={} all={} detail={} failures={} n_filtered={} n_all={} n_problems={} n_diags={}\n",
                       f.upsert_ms, f.upsert_nosync_ms, f.list_filtered_ms, f.list_all_ms, f.load_detail_ms, f.failures, f.listed_filtered,
                       f.listed_all, f.detail_problems, f.detail_diagnostics);
}

inline std::optional<Figures> from_line(const std::string& line) {
    Figures f;
    int n = std::sscanf(line.c_str(), "upsert=%lf nosync=%lf filtered=%lf all=%lf detail=%lf failures=%d n_filtered=%zu n_all=%zu n_problems=%zu n_diags=%zu",
                        &f.upsert_ms, &f.upsert_nosync_ms, &f.list_filtered_ms, &f.list_all_ms, &f.load_detail_ms, &f.failures,
                        &f.listed_filtered, &f.listed_all, &f.detail_problems, &f.detail_diagnostics);
    if (n != 10) return std::nullopt;
    return f;
}

}  // namespace bench_cases
