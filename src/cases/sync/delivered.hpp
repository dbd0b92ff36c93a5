#pragma once
// The delivered-cases map "cases-delivered.json": case client uuid -> the external id the
// server gave the case. A missing or unreadable file, and content that is not a JSON object of
// text values, read as the empty map; the next update moves such content aside (kept, nothing is
// destroyed) before it writes. Every update is one read-modify-write of the whole file under one
// process-wide lock, so updates from several threads all take effect.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace cases::sync {

using DeliveredMap = std::map<std::string, std::string>;

// The file's path; creates the configuration folder when missing. "no config dir" without one.
[[nodiscard]] util::Result<std::filesystem::path> delivered_path();

// Writes the map compactly ({"uuid":"id",...}, JSON string escapes) through "<path>.tmp".
[[nodiscard]] util::Status write_json_map_atomic(const std::filesystem::path& path, const DeliveredMap& map);
// The map in the file; empty when it is missing or unreadable. When it is not a JSON object of
// texts, `damaged` is set and the result is the empty map.
[[nodiscard]] DeliveredMap read_json_map(const std::filesystem::path& path, bool* damaged = nullptr);

[[nodiscard]] std::optional<std::string> delivered_external_id(std::string_view case_client_uuid);
// Records the pair; no write when it is already there. Errors are swallowed.
void mark_case_delivered(std::string_view case_client_uuid, std::string_view external_id);
// Records several pairs with one write of the file. Errors are swallowed.
void mark_cases_delivered(const std::vector<std::pair<std::string, std::string>>& pairs);
// Removes the pair; no write when there was none. Errors are swallowed.
void forget_delivered_case(std::string_view case_client_uuid);

}  // namespace cases::sync
