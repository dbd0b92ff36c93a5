// The key file's content: unwrapping (no protector, so only the bare envelope form opens) and
// opening the envelope under the wrap keys.

#include <cstdint>
#include <span>

#include "cases/crypto/envelope.hpp"
#include "cases/crypto/key_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const cases::crypto::VaultEnv env = [] {
        cases::crypto::VaultEnv e;
        e.fallback_ikm = cases::crypto::default_fallback_ikm();
        e.machine_salt = cases::crypto::Bytes(32, 0x11);
        return e;
    }();
    const std::span<const uint8_t> content(data, size);
    auto unwrapped = cases::crypto::protector_unwrap(nullptr, content);
    if (unwrapped.status == cases::crypto::UnwrapStatus::Ok) {
        (void)cases::crypto::open_sealed(env, unwrapped.envelope.view(), cases::crypto::kContextLabel);
    }
    return 0;
}
