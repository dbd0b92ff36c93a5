#include "cases/crypto/data_key.hpp"

#include <mutex>

#include "cases/crypto/envelope.hpp"
#include "cases/crypto/key_file.hpp"
#include "cases/set_aside.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"

namespace cases::crypto {
namespace {

CaseDataKey unavailable() { return CaseDataKey{}; }

CaseDataKey create_new(const VaultEnv& env, const std::filesystem::path& dir, const std::filesystem::path& key_file) {
    bool existing = has_case_data(dir);
    auto key = create_data_key(env, dir, key_file);
    if (!key) return unavailable();
    return CaseDataKey{DataKeyState::Created, existing, *key};
}

std::mutex g_env_mutex;
std::optional<VaultEnv> g_env;  // set by configure_data_key before the first load
bool g_loaded = false;

}  // namespace

CaseDataKey load_data_key(const VaultEnv& env) {
    if (!env.config_dir) return unavailable();
    const std::filesystem::path& dir = *env.config_dir;
    std::filesystem::path key_file = dir / std::string(kKeyFileName);
    // Writes killed part-way leave their temporary files; their process is gone.
    util::remove_stale_temporaries(key_file);

    KeyFileContent content = read_key_file(key_file);
    if (content.status == ReadStatus::Missing) return create_new(env, dir, key_file);
    if (content.status == ReadStatus::Unreadable) {
        util::logger("cases::crypto").warn("case vault: key file cannot be read; running without case data key");
        return unavailable();
    }
    if (content.bytes.size() <= kKeyFileMaxBytes) {
        Unwrapped unwrapped = protector_unwrap(env.protector.get(), content.bytes);
        if (unwrapped.status == UnwrapStatus::Unavailable) {
            // Not knowing is not the same as a bad key: keep the file for a later run.
            util::logger("cases::crypto")
                .warn("case vault: key protection is unavailable; running without case data key");
            return unavailable();
        }
        if (unwrapped.status == UnwrapStatus::Ok) {
            auto opened = open_sealed(env, unwrapped.envelope.view(), kContextLabel);
            if (opened && opened->plaintext.size() == kKeyBytes) {
                CaseDataKey k{DataKeyState::Loaded, false, SecretKey(opened->plaintext.view())};
                if (opened->needs_rewrap) {
                    if (auto st = store_data_key(env, dir, key_file, k.key); !st)
                        util::logger("cases::crypto")
                            .info("case vault: rewrap under the installation secret failed: {}", st.error());
                }
                return k;
            }
        }
    }
    // The old file is kept aside, not overwritten: a restored protection secret can still open
    // it, and with it the mirror that is kept aside too.
    util::logger("cases::crypto")
        .warn("case vault: key file content does not open; keeping it aside and creating a new data key");
    if (auto aside = move_aside(key_file); !aside) util::logger("cases::crypto").warn("case vault: {}", aside.error());
    prune_set_aside(key_file);
    return create_new(env, dir, key_file);
}

bool configure_data_key(VaultEnv env) {
    std::lock_guard lock(g_env_mutex);
    if (g_loaded) return false;
    g_env = std::move(env);
    return true;
}

const CaseDataKey& data_key() {
    // Never destroyed (nor wiped at exit): a drain on a detached thread may still unseal with
    // it while the process exits, and an item that does not open under a wiped key is dropped.
    static const auto* key = new CaseDataKey([] {
        std::optional<VaultEnv> env;
        {
            std::lock_guard lock(g_env_mutex);
            g_loaded = true;
            env = std::move(g_env);
        }
        if (!env) {
            auto sys = system_vault_env();
            if (!sys) {
                util::logger("cases::crypto").warn("case vault: {}", sys.error());
                return CaseDataKey{};
            }
            env = std::move(*sys);
        }
        return load_data_key(*env);
    }());
    return *key;
}

}  // namespace cases::crypto
