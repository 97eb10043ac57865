#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <curl/curl.h>

// Every function of the library that the engine calls. Its TLS library,
// which the HTTP connection initialises first, is CryptoLibrary's.
#define LARK_CURL_FUNCTIONS(F)                                                                               \
    F(curl_global_init)                                                                                      \
    F(curl_easy_init)                                                                                        \
    F(curl_easy_setopt)                                                                                      \
    F(curl_easy_getinfo)                                                                                     \
    F(curl_easy_strerror)                                                                                    \
    F(curl_easy_cleanup)                                                                                     \
    F(curl_slist_append)                                                                                     \
    F(curl_slist_free_all)                                                                                   \
    F(curl_multi_init)                                                                                       \
    F(curl_multi_add_handle)                                                                                 \
    F(curl_multi_perform)                                                                                    \
    F(curl_multi_info_read)                                                                                  \
    F(curl_multi_poll)                                                                                       \
    F(curl_multi_wakeup)                                                                                     \
    F(curl_multi_remove_handle)                                                                              \
    F(curl_multi_cleanup)

namespace lark {

LARK_CURL_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// libcurl, with the TLS, name and compression libraries it pulls in, mapped
/// by the first request rather than at the program's start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class CurlLibrary : public SharedLibrary {
public:
    static CurlLibrary& shared();

private:
    CurlLibrary();
};

} // namespace lark
