// The account store: the environment first, then the secret store for the token, then the
// private file; no usable base URL or no token is no account.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "cases/api/account.hpp"
#include "support/temp_dir.hpp"

namespace {

using cases::api::AccountSources;
using cases::api::CloudAccount;

// Checks the order in which read_account consults its sources, without touching the real
// environment or secret store. sources() wraps a plain map, an optional token and an optional
// folder in the callbacks AccountSources holds. The test writes one account file, checks its mode,
// then walks a table in which each row decides which sources answer; the file is shared, and a row
// sees it only when with_file is set.
AccountSources sources(std::map<std::string, std::string> env, std::optional<std::string> stored,
                       std::optional<std::filesystem::path> dir) {
    AccountSources s;
    // The map is copied into the callback, which leaves this function inside s; a reference to the
    // parameter would dangle. A name set to "" yields an empty string, not nullopt, so rows can
    // tell empty from absent.
    s.env = [env](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    s.stored_token = [stored]() -> util::Result<std::optional<std::string>> { return stored; };
    s.config_dir = std::move(dir);
    return s;
}

TEST(CloudAccountStore, SourcesInOrder) {
    test_support::TempDir dir;
    ASSERT_TRUE(cases::api::write_account_file(dir.path(), {"https://file.test", "file-token"}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / cases::api::kAccountFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> stored;
        bool with_file;
        std::optional<CloudAccount> want;
    };
    // Row one drops the trailing slash of the base and prefers the environment's token to "kept".
    // Row two mixes sources: base from the environment, token from the store. In row four both
    // tokens are empty, which counts as missing, so the file answers.
    const Case cases[] = {
        {{{"QUORVALEN_API_BASE", "https://env.test/"}, {"QUORVALEN_ACCESS_TOKEN", "env-token"}}, "kept", true,
         CloudAccount{"https://env.test", "env-token"}},
        {{{"QUORVALEN_API_BASE", "https://env.test"}}, "stored-token", true, CloudAccount{"https://env.test", "stored-token"}},
        {{}, std::nullopt, true, CloudAccount{"https://file.test", "file-token"}},
        {{{"QUORVALEN_ACCESS_TOKEN", ""}}, "", true, CloudAccount{"https://file.test", "file-token"}},
        {{{"QUORVALEN_API_BASE", "https://env.test"}}, std::nullopt, false, std::nullopt},
        {{{"QUORVALEN_API_BASE", "http://cloud.test"}, {"QUORVALEN_ACCESS_TOKEN", "t"}}, std::nullopt, false, std::nullopt},
        {{{"QUORVALEN_API_BASE", "http://127.0.0.1:8080"}, {"QUORVALEN_ACCESS_TOKEN", "t"}}, std::nullopt, false,
         CloudAccount{"http://127.0.0.1:8080", "t"}},
    };
    for (const Case& c : cases) {
        auto got = cases::api::read_account(sources(c.env, c.stored, c.with_file ? std::optional(dir.path()) : std::nullopt));
        // Must be an ASSERT: it is what makes c.want safe to dereference whenever got holds a
        // value.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->api_base, c.want->api_base);
            EXPECT_EQ(got->access_token, c.want->access_token);
        }
    }
}

}  // namespace
