#include "platform/Sha256.h"

#include "core/Log.h"
#include "platform/libraries/CryptoLibrary.h"

#include <mutex>

namespace lark {

namespace {

// Opens libcrypto and initialises it once; false when either fails (said
// once). Initialised as the HTTP connection initialises it, without the
// clean-up it would otherwise register with the exit: whichever comes first,
// an HTTP thread may still be inside the library while the process leaves.
bool cryptoReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        if (!CryptoLibrary::shared().open()) {
            return; // logged once as it was opened
        }
        if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
            log("Sha256: the crypto library could not be initialised");
            return;
        }
        ready = true;
    });
    return ready;
}

} // namespace

std::string Sha256::hexDigest(const void* bytes, size_t size) {
    if (!cryptoReady()) {
        return std::string();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != kDigestSize) {
        log("Sha256: the crypto library made no digest");
        return std::string();
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string text(2 * kDigestSize, '0');
    for (size_t i = 0; i < kDigestSize; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return text;
}

} // namespace lark
