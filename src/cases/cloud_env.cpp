#include "cases/cloud_env.hpp"

#include <mutex>

#include "cases/crypto/data_key.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/mirror/open.hpp"

namespace cases {
namespace {

// Never destroyed: detached workers (an outbox count, a drain) may still ask for the
// environment while the process ends and its other static objects go.
struct EnvSlot {
    std::mutex mutex;
    std::shared_ptr<const CloudEnv> env;
};

EnvSlot& slot() {
    static auto* s = new EnvSlot;
    return *s;
}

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
    EnvSlot& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.env) s.env = std::make_shared<const CloudEnv>(CloudEnv::system());
    return s.env;
}

void set_cloud_env(CloudEnv env) {
    auto next = std::make_shared<const CloudEnv>(std::move(env));
    EnvSlot& s = slot();
    std::lock_guard lock(s.mutex);
    s.env = std::move(next);
}

bool data_key_loaded() {
    const auto env = cloud_env();
    return env->media_key && env->media_key().has_value();
}

}  // namespace cases
