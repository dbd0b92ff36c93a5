// The signed documents from the download host: the envelope, the public-key PEM reader and the
// two payload readers (update manifest, announcements feed) on any bytes. No input the fuzzer
// makes can carry a valid signature under the fixed key below, so none may verify.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "announcements/announcement.hpp"
#include "announcements/pem_key.hpp"
#include "announcements/signed_envelope.hpp"
#include "updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)announcements::ed25519_key_from_pem(text);
    (void)announcements::read_feed(text);
    (void)updater::read_manifest(text);
    // The Ed25519 base point's encoding: a valid public key.
    announcements::Ed25519Key key{0x58};
    for (size_t i = 1; i < key.size(); ++i) key[i] = 0x66;
    if (signed_envelope::verify(text, key)) std::abort();
    return 0;
}
