#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

// Every function of the library that the engine calls.
#define LARK_CRYPTO_FUNCTIONS(F)                                                                             \
    F(OPENSSL_init_crypto)                                                                                   \
    F(EVP_Digest)                                                                                            \
    F(EVP_sha256)

namespace lark {

LARK_CRYPTO_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// OpenSSL's libcrypto: libcurl's TLS library, which the HTTP connection
/// initialises before libcurl, and the digests of Sha256. Mapped by whichever
/// needs it first rather than at the program's start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class CryptoLibrary : public SharedLibrary {
public:
    static CryptoLibrary& shared();

private:
    CryptoLibrary();
};

} // namespace lark
