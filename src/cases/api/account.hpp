#pragma once
// The account store of the cloud client: the API base URL and the access token. Asked right
// before each call and never kept between calls. Sources, first that has a value wins, each
// field on its own:
//   - the environment: QUORVALEN_API_BASE and QUORVALEN_ACCESS_TOKEN;
//   - the token in the user's secret store (purpose "cloud-access-token");
//   - the file "cloud-account.json" in the configuration folder (written 0600):
//     {"api_base": "...", "access_token": "..."}.
// Without a usable base URL and a token there is no account: the calls answer Auth and send
// nothing, and the program keeps working on its local store. A base URL must be https (plain
// http only to the loopback host, for tests); any trailing "/" is dropped.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "util/result.hpp"

namespace cases::api {

inline constexpr const char* kApiBaseVariable = "QUORVALEN_API_BASE";
inline constexpr const char* kAccessTokenVariable = "QUORVALEN_ACCESS_TOKEN";
inline constexpr const char* kAccessTokenSecret = "cloud-access-token";
inline constexpr const char* kAccountFileName = "cloud-account.json";

struct CloudAccount {
    std::string api_base;  // scheme and host (and port), no trailing "/"
    std::string access_token;
};

// Where the store looks; the system sources by default, fakes in tests.
struct AccountSources {
    platform::EnvLookup env;
    std::function<util::Result<std::optional<std::string>>()> stored_token;
    std::optional<std::filesystem::path> config_dir;

    [[nodiscard]] static AccountSources system();
};

[[nodiscard]] std::optional<CloudAccount> read_account(const AccountSources& sources);

// The base URL alone, from the environment or the account file, for the calls that need no
// token; the same checks as read_account.
[[nodiscard]] std::optional<std::string> read_api_base(const AccountSources& sources);

// read_account of the system sources.
[[nodiscard]] std::optional<CloudAccount> system_account();
[[nodiscard]] std::optional<std::string> system_api_base();

// Writes "cloud-account.json" (0600) into `config_dir`.
[[nodiscard]] util::Status write_account_file(const std::filesystem::path& config_dir, const CloudAccount& account);

}  // namespace cases::api
