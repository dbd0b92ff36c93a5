#pragma once
// The world of a cases benchmark: a fresh configuration folder and mirror under the data key,
// with the account of the fake cloud at `base`, for as long as it lives.

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/mirror/open.hpp"
#include "support/temp_dir.hpp"

namespace bench_support {

class CasesWorld {
public:
    CasesWorld(const cases::crypto::SecretKey& key, const std::string& base) {
        namespace crypto = cases::crypto;
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        cases::CloudEnv env;
        env.account = [base] { return cases::api::CloudAccount{base, "bench-token"}; };
        env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
        env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
        env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
        env.open_mirror = [config = home_ / "config" / "Quorvalen" / "config", key, guard = guard_] {
            crypto::CaseDataKey k;
            k.state = crypto::DataKeyState::Loaded;
            k.key = key;
            return cases::mirror::open_mirror_in(config, k, *guard);
        };
        cases::set_cloud_env(std::move(env));
    }
    ~CasesWorld() { cases::set_cloud_env(cases::CloudEnv::system()); }
    CasesWorld(const CasesWorld&) = delete;
    CasesWorld& operator=(const CasesWorld&) = delete;

private:
    test_support::TempDir home_;
    std::shared_ptr<cases::mirror::MirrorOpenGuard> guard_ = std::make_shared<cases::mirror::MirrorOpenGuard>();
};

}  // namespace bench_support
