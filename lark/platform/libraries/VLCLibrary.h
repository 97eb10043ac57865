#pragma once

// Included by the engine's sources only, never by a header of the engine:
// it includes the library's own headers. Like everything in a libraries/
// folder, it stays out of lark.h and the installed headers (lark/CMakeLists.txt).

#include "core/libraries/SharedLibrary.h"

#include <vlc/vlc.h>

// Every function of the library that the engine calls.
#define LARK_VLC_FUNCTIONS(F)                                                                                \
    F(libvlc_new)                                                                                            \
    F(libvlc_errmsg)                                                                                         \
    F(libvlc_log_set)                                                                                        \
    F(libvlc_log_unset)                                                                                      \
    F(libvlc_log_get_context)                                                                                \
    F(libvlc_event_attach)                                                                                   \
    F(libvlc_event_detach)                                                                                   \
    F(libvlc_media_new_location)                                                                             \
    F(libvlc_media_new_path)                                                                                 \
    F(libvlc_media_retain)                                                                                   \
    F(libvlc_media_add_option)                                                                               \
    F(libvlc_media_release)                                                                                  \
    F(libvlc_media_get_stats)                                                                                \
    F(libvlc_media_tracks_get)                                                                               \
    F(libvlc_media_tracks_release)                                                                           \
    F(libvlc_media_player_new)                                                                               \
    F(libvlc_media_player_release)                                                                           \
    F(libvlc_media_player_event_manager)                                                                     \
    F(libvlc_media_player_set_media)                                                                         \
    F(libvlc_media_player_play)                                                                              \
    F(libvlc_media_player_set_pause)                                                                         \
    F(libvlc_media_player_stop)                                                                              \
    F(libvlc_video_set_callbacks)                                                                            \
    F(libvlc_video_set_format_callbacks)

namespace lark {

LARK_VLC_FUNCTIONS(LARK_SHARED_FUNCTION_DECLARATION)

/// libVLC, with libvlccore and its plug-ins, mapped when the first player
/// starts rather than at the program's start.
/// The pointers above carry the library's own names, so that calls read as
/// calls into it; open() before the first call.
class VLCLibrary : public SharedLibrary {
public:
    static VLCLibrary& shared();

private:
    VLCLibrary();
};

} // namespace lark
