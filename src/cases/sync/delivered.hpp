#pragma once
// The delivered-cases map "cases-delivered.json": case client uuid -> the external id the
// server gave the case. A missing or unreadable file, and content that is not a JSON object of
// text values, read as the empty map; the next update moves such content aside (kept, nothing is
// destroyed) before it writes. Updates run under one process-wide lock, so updates from several
// threads all take effect.
//
// The map holds every case ever delivered, so the case drain does not rewrite it for each
// batch of acknowledgements: it appends the batch to the journal "cases-delivered.journal"
// beside it (one line per pair, flushed to disk) and folds the journal into the map once, at
// the end of its pass. A pass thus writes bytes in proportion to the cases it sends plus one
// copy of the map. Readers here see the map with the journal applied; a journal that a killed
// process left is folded by the next update outside a drain pass or at start-up, and until
// then it is read with the map. Every other update is written to the map at once.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace cases::sync {

using DeliveredMap = std::map<std::string, std::string>;
using DeliveredPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kDeliveredJournal = "cases-delivered.journal";

// The file's path; creates the configuration folder when missing. "no config dir" without one.
[[nodiscard]] util::Result<std::filesystem::path> delivered_path();

// Writes the map compactly ({"uuid":"id",...}, JSON string escapes) through "<path>.tmp".
[[nodiscard]] util::Status write_json_map_atomic(const std::filesystem::path& path, const DeliveredMap& map);
// The map in the file alone (no journal); empty when it is missing or unreadable. When it is
// not a JSON object of texts, `damaged` is set and the result is the empty map.
[[nodiscard]] DeliveredMap read_json_map(const std::filesystem::path& path, bool* damaged = nullptr);

[[nodiscard]] std::optional<std::string> delivered_external_id(std::string_view case_client_uuid);
// The external ids of those of these cases that the map holds (case client uuid -> external
// id), from one look at the map that walks the smaller of the two: for a caller that asks about
// many cases at once. Creates no folder; empty without a configuration folder.
[[nodiscard]] std::unordered_map<std::string, std::string> delivered_external_ids(
    const std::unordered_set<std::string>& case_client_uuids);
// A number that moves whenever the map may have changed since it was last given (an update of
// this process, or its files changed under another): a caller holding answers of
// delivered_external_ids asks again only when it moved. Creates no folder.
[[nodiscard]] uint64_t delivered_map_version();
// Records the pair in the map; no write when it is already there. Errors are swallowed.
void mark_case_delivered(std::string_view case_client_uuid, std::string_view external_id);
// Records all these pairs with one write of the map; no write when all are there already.
void mark_cases_delivered(const DeliveredPairs& pairs);
// Removes the pair from the map; no write when there was none. Errors are swallowed.
void forget_delivered_case(std::string_view case_client_uuid);
// Removes the pairs of all these cases with one write of the map, so that forgetting many cases
// costs one copy of the map instead of one per case; no write when none was there.
void forget_delivered_cases(const std::vector<std::string>& case_client_uuids);

// The case drain's batches: the pairs that change anything appended to the journal and flushed
// to disk; when the journal cannot be written, the map is written whole instead. Errors are
// swallowed.
void journal_cases_delivered(const DeliveredPairs& pairs);
// The journal folded into the map at `map_path` (the map written once, then the journal
// removed); nothing when there is no journal. Errors are swallowed: the journal then stays and
// is still read.
void fold_delivered_journal(const std::filesystem::path& map_path);
void fold_delivered_journal();

}  // namespace cases::sync
