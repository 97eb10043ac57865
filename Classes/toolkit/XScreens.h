#pragma once

#include <cstdint>
#include <vector>

namespace lark {
class Node;
class Scene;
} // namespace lark

/// The application's screen changes, asked of the director here and only
/// here (the launch runs the first screen), the dialogs shown over a screen,
/// and the one rule they follow (lark::SeenChanges keeps it for the engine
/// and the application alike).
///
/// What the user sees changes with a screen pushed, replaced or popped, with
/// a dialog shown over a screen or taken off it, and with whatever else
/// changes what lies under the pointer at once: the region picker opening or
/// closing, and in the engine an overlay put on or taken off (the share menu,
/// a toast, a page, the map) or a page loaded or followed in the web view. A
/// change of one part of a screen counts for the presses on that part only
/// (lark::SeenChanges::Part): the camera list built again as a search is
/// typed, an intro slide coming. Each change shows in the next
/// frame the director draws (a change asked from a frame's updates, in that
/// frame); until then the screen being left still takes input and runs its
/// timers. So each change notes the frame in which it shows, and input is
/// known by the frame it was given in (the platform's input frame: input
/// given while a frame was made was meant for the picture before it, and a
/// double click's second click counts as given with its first).
///
/// Whatever acts on a screen's behalf asks isShowing for it first, and goes
/// on only while it is showing: on the running screen, under no dialog but
/// its own, and with no screen or dialog change since the input being
/// handled was given (or, for a completion, none still to show). That is every press (a camera row,
/// a map pin, an advertising picture, the share item, the intro's enter
/// button, a dialog's buttons), the intro's timer, and every completion that
/// shows something for a screen (a capture's, an HTTP reply's). The back
/// actions (the back key, the back arrows) ask mayGoBack, the same without
/// the dialogs (a screen decides about its back key under its own
/// question), and act only on a screen that no back action has just brought
/// up. A press acts at its end only when nothing changed since it began
/// (XMenu, the share menu's rows, the map, the page's links, the intro's
/// swipes, the edit box, and the back key from its press to its release).
///
/// So presses handled in one frame change the screen once, as the first of
/// them asked; a double click acts once, its second click landing on what
/// the first one brought up; a press that reaches a screen already left, or
/// being left, or a dialog being closed, does nothing; a press given before
/// the screen it reaches was shown does nothing there; a back key and a back
/// arrow pressed together go back once; and a completion that arrives for a
/// screen that has been left does nothing there.
class XScreens {
public:
    /// For how long a screen that a back action brought up takes no back
    /// action itself, in seconds (counted in frames at the director's
    /// interval): a back key and a back arrow pressed together make one
    /// back, however their input falls into frames.
    static constexpr double kBackGestureSeconds = 0.3;

    /// The director's pushScene, replaceScene and popScene (null is refused,
    /// as the director refuses it), each noted as a change; a pop as the
    /// back action it is.
    static void push(lark::Scene* scene);
    static void replace(lark::Scene* scene);
    static void pop();

    /// A dialog asked for over the running screen (it comes on stage at the
    /// next update): from now on it covers that screen.
    static void dialogAsked(const lark::Node* dialog);
    /// The dialog came on stage, or left it: a change. A dialog on stage
    /// covers its screen, asked for or not.
    static void dialogShown(const lark::Node* dialog);
    static void dialogLeft(const lark::Node* dialog);
    /// The dialog is closed for good (or gone): it covers nothing any more.
    static void dialogClosed(const lark::Node* dialog);

    /// Whether the node is on the running screen, covered by no dialog but
    /// the one that holds it, and no screen or dialog change was asked since
    /// the input being handled was given (without input: none is still to
    /// show).
    static bool isShowing(const lark::Node* node);
    /// Whether a dialog lies over the node: one asked for over its screen or
    /// on stage there, later than the dialog that holds the node (any, when
    /// no dialog holds it).
    static bool isCovered(const lark::Node* node);

    /// Whether a back action (the back key, a back arrow) of the node's
    /// screen may act: the node is on the running screen with no change
    /// since the input was given, and no back action brought that screen up
    /// within kBackGestureSeconds. Dialogs do not count: they take no back
    /// key, and the screen under one decides about its own.
    static bool mayGoBack(const lark::Node* node);
    /// A layer of a screen entered the stage: the screen a pop brings up is
    /// known by it (XLayer's entry tells).
    static void screenEntered(const lark::Node* layer);

    /// When the input being handled was given, as a frame count: a press
    /// keeps the mark of its beginning, and its end acts only when
    /// unchangedSince(mark).
    static uint32_t inputMark();
    /// Whether nothing the user sees has changed since input with the mark
    /// was given.
    static bool unchangedSince(uint32_t mark);
    /// What the user sees changed otherwise than by a screen or a dialog (a
    /// picker opened or closed over the screen, a share's outcome said).
    static void changed();

    /// The back key went down: its release acts only on a screen unchanged
    /// since (backKeyStands).
    static void backKeyPressed();
    /// Whether a release of the back key may act: no change since the key
    /// went down (a release that comes alone may).
    static bool backKeyStands();

private:
    struct Dialog {
        const lark::Node* node;
        /// The screen it was asked for over, by its object id, while it is
        /// on its way to the stage; 0 once it came.
        uint32_t askedOver;
    };

    /// On the running screen, with no screen or dialog come or gone since
    /// the input was given (without input: none still to show). Other
    /// changes a press asks about at its end (XMenu): a completion (a reply,
    /// a capture) that lands in a frame in which a menu closed or a picker
    /// opened still shows what it brought.
    static bool isOnRunningScreen(const lark::Node* node);
    /// Whether no screen or dialog came or went since input with the mark was given.
    static bool screenUnchangedSince(uint32_t mark);
    /// A screen or a dialog came or went: a change of what the user sees, and
    /// one that completions heed.
    static void screenChanged();
    /// The director's object id (a new director starts its frames again).
    static uint32_t directorId();

    // The last screen or dialog change: the director it was asked of and the
    // frame in which it shows.
    static uint32_t s_screenDirector;
    static uint32_t s_screenFrame;
    // The last pop: the director it was asked of, the frame in which it
    // shows, the screen it left and the one it brought up (object ids; 0 for
    // none known).
    static uint32_t s_backDirector;
    static uint32_t s_backFrame;
    static uint32_t s_backLeft;
    static uint32_t s_backRevealed;
    // The back key's last press (none yet while s_backKeyDown is false): the
    // director and the input's mark.
    static uint32_t s_backKeyDirector;
    static uint32_t s_backKeyMark;
    static bool s_backKeyDown;
    /// The dialogs asked for or shown and not closed, in the order they came.
    static std::vector<Dialog>& dialogs();
};
