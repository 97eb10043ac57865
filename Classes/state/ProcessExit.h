#pragma once

/// Leaving the process at once (the intro's back key, the confirmed exit,
/// and the end of the platform's run: the window closed, the frames ran out
/// or the director ended): the director is ended, the video players of the
/// running scene are stopped (after the director's own end, which took the
/// window down and every scene with it, neither is left to stop), the HTTP
/// client's worker is told to finish, the settings handed to their writer
/// are written, standard output is flushed and the process ends with the
/// status (1 in place of 0 when its output was lost: statusAfterOutput),
/// without running static destructors or waiting on other threads
/// (libVLC's loading thread, a player's thread) otherwise.
class ProcessExit {
public:
    [[noreturn]] static void leave(int status);
    /// Everything leave does before the process ends.
    static void stopEverything();
    /// The status to end with once the program's own output is written:
    /// standard output is flushed, and when a line written to it since the
    /// start could not be written (a full disk, a closed stream) one line
    /// on standard error says so, while that still works, and a status of 0
    /// becomes 1 (any other stays: it says more). `closing` closes standard
    /// output too, whose close may report what the flush could not: only
    /// where no other thread may write to it any more.
    static int statusAfterOutput(int status, bool closing);
};
