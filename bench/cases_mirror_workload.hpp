#pragma once
// The mirror benchmark's workload, compiled into both halves (SQLCipher and plain SQLite) so
// both run the very same statements. N cases over N/5 vehicles (two problems per vehicle) are
// saved one by one, each in its own transaction as the save jobs do, in phases that the
// benchmark runs alternately in the two halves:
//   fill K         K new cases without a flush per commit; ms per case
//   save K         K new cases with the mirror's settings (a flush to disk per commit); ms per case
//   save-nosync K  K new cases without a flush per commit (the codec's own cost); ms per case
//   resave K       K cases saved again, spread over the whole table; ms per case
//   read           list vehicles with a plate filter, list them all, load one vehicle's detail
//                  (medians, ms), then the row counts

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"

namespace bench_cases {

inline int vehicles_for(int cases) { return std::max(1, cases / 5); }

// Case i belongs to vehicle i % vehicles (its plate written in varying spellings) and to one of
// that vehicle's two problems.
inline cases::CaseDetail make_case(int i, int vehicles) {
    const int v = i % vehicles;
    const int round = i / vehicles;
    cases::CaseDetail d;
    d.client_uuid = fmt::format("7c1e4b2a-0000-4000-8000-{:012}", i);
    d.status = "saved";
    d.plate = round % 2 == 0 ? fmt::format("QRV-{:05}", v) : fmt::format("qrv {:05}", v);
    d.vehicle_make = "Volkswagen";
    d.vehicle_model = "Gol 1.6";
    d.owner_name = fmt::format("Owner {}", v);
    d.problem_client_uuid = fmt::format("5b0d9f3e-0000-4000-8000-{:06}{:06}", v, round % 2);
    d.problem_label = "Misfire at idle";
    d.vehicle_km = 100'000 + i;
    d.vehicle_distance_unit = "KM";
    d.symptom = "Rough idle, cylinder 3 suspected";
    d.conclusion = "Worn ignition coil";
    d.scanner_codes = "P0303 P0300";
    return d;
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

class Workload {
public:
    Workload(cases::mirror::SharedConnection db, int cases) : db_(std::move(db)), vehicles_(vehicles_for(cases)) {}

    [[nodiscard]] int saved() const { return next_; }
    [[nodiscard]] int failures() const { return failures_; }

    // Runs one phase (see the top of this file); its figures, or none for an unknown phase.
    std::optional<std::vector<double>> run(const std::string& phase, int count) {
        if (phase == "fill" || phase == "save-nosync") return std::vector<double>{save_new(count, false)};
        if (phase == "save") return std::vector<double>{save_new(count, true)};
        if (phase == "resave") return std::vector<double>{resave(count)};
        if (phase == "read") return read();
        return std::nullopt;
    }

private:
    void set_flush(bool flush) {
        (void)db_->connection.exec(flush ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    }

    double save_cases(const std::vector<int>& which) {
        std::vector<cases::CaseDetail> all;
        all.reserve(which.size());
        for (int i : which) all.push_back(make_case(i, vehicles_));
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& d : all) {
            std::lock_guard lock(db_->mutex);
            if (!cases::mirror::upsert_case_rows(db_->connection, d)) ++failures_;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return which.empty() ? 0.0 : ms / static_cast<double>(which.size());
    }

    double save_new(int count, bool flush) {
        set_flush(flush);
        std::vector<int> which;
        for (int k = 0; k < count; ++k) which.push_back(next_++);
        const double ms = save_cases(which);
        set_flush(true);
        return ms;
    }

    // Saves again `count` cases spread evenly over those saved so far: the update path.
    double resave(int count) {
        set_flush(false);
        std::vector<int> which;
        for (int k = 0; k < count && next_ > 0; ++k) which.push_back(static_cast<int>((k * 7919LL) % next_));
        const double ms = save_cases(which);
        set_flush(true);
        return ms;
    }

    std::vector<double> read() {
        const std::string filter = fmt::format(" qrv-{:05} ", 1234 % vehicles_);
        std::vector<cases::VehicleSummary> found;
        const double filtered = median_ms(101, [&] { found = cases::mirror::list_vehicles(db_, filter); });
        std::vector<cases::VehicleSummary> every;
        const double all = median_ms(11, [&] { every = cases::mirror::list_vehicles(db_, std::nullopt); });
        double detail_ms = 0;
        size_t problems = 0, diagnostics = 0;
        if (!found.empty()) {
            std::optional<cases::VehicleDetail> detail;
            detail_ms = median_ms(101, [&] { detail = cases::mirror::load_vehicle_detail(db_, found[0].external_id); });
            if (detail) {
                problems = detail->problems.size();
                for (const auto& p : detail->problems) diagnostics += p.diagnostics.size();
            }
        }
        return {filtered,
                all,
                detail_ms,
                static_cast<double>(found.size()),
                static_cast<double>(every.size()),
                static_cast<double>(problems),
                static_cast<double>(diagnostics),
                static_cast<double>(failures_)};
    }

    cases::mirror::SharedConnection db_;
    int vehicles_;
    int next_ = 0;
    int failures_ = 0;
};

// Figures travel between the halves as one line of numbers.
inline std::string to_line(const std::vector<double>& figures) {
    std::string out;
    for (double f : figures) out += fmt::format("{} ", f);
    out += '\n';
    return out;
}

inline std::vector<double> from_line(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> out;
    for (double f; in >> f;) out.push_back(f);
    return out;
}

}  // namespace bench_cases
