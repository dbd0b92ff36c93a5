#pragma once
// What the vehicle and problem operation records share: their JSON objects of text members
// (each member at most once, every value a string, unknown members ignored), their file names
// ("<kind letter>-<record_file_id of the id>.json"), and how a drain settles one sent
// operation.

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cases/api/sync_error.hpp"
#include "util/result.hpp"

namespace cases::sync {

// Operation records are a few short texts.
inline constexpr uint64_t kMaxOpRecordBytes = 1 << 20;

// The members named in `known` of one JSON object whose members are all strings. Fails on
// anything else: not one object, a known member that is not a string (null included).
[[nodiscard]] util::Result<std::map<std::string, std::string>> read_text_members(
    std::string_view text, std::initializer_list<std::string_view> known);

// Appends "name":"value" (with a leading comma unless `first`).
void write_member(std::string& out, std::string_view name, std::string_view value, bool first = false);

// "<letter>-<record_file_id>.json" in `dir`; an error for an empty id.
[[nodiscard]] util::Result<std::filesystem::path> op_record_path(const std::filesystem::path& dir, char kind,
                                                                 std::string_view id);

// Serialises, seals and writes one operation record under the folder's lock.
[[nodiscard]] util::Status write_op_record(const std::filesystem::path& path, util::Result<std::string> json);

// What a vehicle or problem drain does after one operation was answered: accepted and 404
// operations are deleted, refused ones set aside in the outbox's "rejected" folder and counted
// for the user (either unless replaced meanwhile); any other 4xx answer keeps the
// file and goes on with the next one (it would otherwise block every later operation on every
// pass); Auth ends the pass; a network failure, rate limit, server fault or unreadable answer
// marks the failure and ends the pass. Returns whether the pass goes on.
[[nodiscard]] bool settle_operation(const api::SyncResult<void>& outcome, const std::filesystem::path& file,
                                    std::string_view sent_text);

}  // namespace cases::sync
