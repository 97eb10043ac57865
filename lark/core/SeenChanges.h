#pragma once

#include <cstdint>

namespace lark {

/// Changes of what the user sees, known by the frame in which they show, and
/// input known by the frame in which it was given: the one rule by which a
/// press acts on what the user saw when it began.
///
/// A change is anything that changes what lies under the pointer at once: a
/// screen or a dialog that comes or goes, a menu or a picker that opens or
/// closes, a list built again, a page loaded or a navigation begun in a web
/// view, an overlay put on or taken off the screen. Continuous motion (a
/// drag, a scroll, an animation) is not one. Each change shows in the next
/// frame the director draws (one made during a frame's updates, in that
/// frame), and input is marked with the frame it was given in (the platform
/// marks the events it routes: input given while a frame was made was meant
/// for the picture before it, and a double click's later clicks count as
/// given with its first). Input that reaches the engine some other way (a
/// test calling the view's entry points) counts as given now.
///
/// Whatever acts on a press (a menu item, a list or picker row, a share row,
/// a page's link, a map pin, the back key) takes the mark as the press
/// begins and acts at its end only when unchangedSince(mark): so a double
/// click, whose second click lands on what its first one brought up, acts
/// once. Main thread only.
class SeenChanges {
public:
    /// What the user sees has changed; it shows in the frame being made.
    static void note();
    /// When the input being handled was given, as a frame count.
    static uint32_t inputMark();
    /// Whether nothing the user sees has changed since input with the mark
    /// was given.
    static bool unchangedSince(uint32_t mark);
    /// The changes noted since the process started, of the whole screen and
    /// of its parts.
    static uint64_t count() { return s_count; }

    /// A part of the screen whose changes only the presses on it follow: a
    /// list built again as a search is typed changes the rows under the
    /// pointer, and a press on them then does nothing, while the search
    /// field, the other buttons and the back key take theirs as before.
    class Part {
    public:
        /// The part changed; it shows in the frame being made.
        void note();
        /// Whether neither the part nor the whole screen has changed since
        /// input with the mark was given.
        bool unchangedSince(uint32_t mark) const;

    private:
        friend class SeenChanges;
        /// Whether the part's own last change showed before input with the
        /// mark was given (or under another director).
        bool ownUnchangedSince(uint32_t mark) const;

        uint32_t _director = 0;
        uint32_t _frame = 0;
    };

    /// While one lives, the input being handled was given in `frame` (the
    /// platform's routing of its events). Scopes nest: a pass of routing
    /// begun from a handler tells its own events' frames, and the outer
    /// one's again once it ends.
    class InputScope {
    public:
        explicit InputScope(uint32_t frame);
        ~InputScope();
        InputScope(const InputScope&) = delete;
        InputScope& operator=(const InputScope&) = delete;
        /// The input now handled in this scope was given in `frame`.
        void setFrame(uint32_t frame);

    private:
        bool _wasRouting;
        uint32_t _outerFrame;
    };

private:
    /// The director's object id and frames drawn (a new director starts its
    /// frames again).
    static uint32_t directorId();
    static uint32_t framesDrawn();

    /// The whole screen's last change.
    static Part s_whole;
    static inline uint64_t s_count = 0;
    // The input being routed, if any, and its frame.
    static inline bool s_routing = false;
    static inline uint32_t s_routedFrame = 0;
};

} // namespace lark
