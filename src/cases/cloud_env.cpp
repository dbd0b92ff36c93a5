#include "cases/cloud_env.hpp"

#include <mutex>

#include "cases/crypto/data_key.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/mirror/open.hpp"

namespace cases {
namespace {

std::mutex g_mutex;
std::shared_ptr<const CloudEnv> g_env;

}  // namespace

CloudEnv CloudEnv::system() {
    CloudEnv e;
    e.account = api::system_account;
    e.seal = [](crypto::ByteView b) { return crypto::seal(b); };
    e.unseal = [](crypto::ByteView b) { return crypto::unseal(b); };
    e.media_key = []() -> std::optional<crypto::SecretKey> {
        const crypto::CaseDataKey& k = crypto::data_key();
        if (k.state == crypto::DataKeyState::Unavailable) return std::nullopt;
        return k.key;
    };
    e.open_mirror = [] { return mirror::open_mirror(); };
    return e;
}

std::shared_ptr<const CloudEnv> cloud_env() {
    std::lock_guard lock(g_mutex);
    if (!g_env) g_env = std::make_shared<const CloudEnv>(CloudEnv::system());
    return g_env;
}

void set_cloud_env(CloudEnv env) {
    auto next = std::make_shared<const CloudEnv>(std::move(env));
    std::lock_guard lock(g_mutex);
    g_env = std::move(next);
}

}  // namespace cases
