#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <plist/plist.h>

// Every function of the library that the engine calls.
#define LARK_PLIST_FUNCTIONS(F)                                                                              \
    F(plist_free)                                                                                            \
    F(plist_from_memory)                                                                                     \
    F(plist_to_xml)                                                                                          \
    F(plist_to_xml_free)                                                                                     \
    F(plist_get_node_type)                                                                                   \
    F(plist_get_string_ptr)                                                                                  \
    F(plist_get_bool_val)                                                                                    \
    F(plist_get_real_val)                                                                                    \
    F(plist_get_uint_val)                                                                                    \
    F(plist_dict_new_iter)                                                                                   \
    F(plist_dict_next_item)                                                                                  \
    F(plist_array_get_size)                                                                                  \
    F(plist_array_new_iter)                                                                                  \
    F(plist_array_next_item)                                                                                 \
    F(plist_new_dict)                                                                                        \
    F(plist_dict_set_item)                                                                                   \
    F(plist_new_array)                                                                                       \
    F(plist_array_append_item)                                                                               \
    F(plist_new_real)                                                                                        \
    F(plist_new_bool)                                                                                        \
    F(plist_new_uint)                                                                                        \
    F(plist_new_string)                                                                                      \
    F(plist_is_binary)

namespace lark {

LARK_PLIST_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// libplist, mapped when the first property list is looked at, read or
/// written rather than at the program's start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class PlistLibrary : public SharedLibrary {
public:
    static PlistLibrary& shared();

private:
    PlistLibrary();
};

} // namespace lark
