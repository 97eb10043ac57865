#pragma once

/// Leaving the process at once (the intro's back key, the confirmed exit,
/// and the end of the platform's run: the window closed, the frames ran out
/// or the director ended): the director is ended, the video players of the
/// running scene are stopped (after the director's own end, which took the
/// window down and every scene with it, neither is left to stop), the HTTP
/// client's worker is told to finish, the settings handed to their writer
/// are written, standard output is flushed and the process ends with the
/// status, without running static destructors or waiting on other threads
/// (libVLC's loading thread, a player's thread) otherwise.
class ProcessExit {
public:
    [[noreturn]] static void leave(int status);
    /// Everything leave does before the process ends.
    static void stopEverything();
};
