/*
 * Expands LARK_SHARED_LIBRARY for CryptoLibrary with its library name and function list.
 */
#include "platform/libraries/CryptoLibrary.h"

namespace lark {

LARK_SHARED_LIBRARY(CryptoLibrary, LARK_CRYPTO_LIBRARY, LARK_CRYPTO_FUNCTIONS)

} // namespace lark
