/*
 * Keeps process-wide screen state in statics. The state is the frame of the last screen change,
 * the dialogs asked for or shown with the scene each was asked over, and marks for a pop and for
 * the back key. Scene changes through push, replace and pop, and dialogs arriving or leaving, call
 * screenChanged. screenChanged stamps the director and frame and notes a change with SeenChanges.
 * isOnRunningScreen then refuses input whose mark is not later than that frame. isCovered checks
 * dialogs later in the list than the one holding the node. mayGoBack, with screenEntered, blocks a
 * back gesture on a just-revealed screen for a gesture's worth of frames.
 */
#include "toolkit/XScreens.h"

#include "core/Director.h"
#include "core/SeenChanges.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

// Each frame stamp is paired with a director's object id, and a stamp taken under another director
// is not applied.
uint32_t XScreens::s_screenDirector = 0;
uint32_t XScreens::s_screenFrame = 0;
uint32_t XScreens::s_backDirector = 0;
uint32_t XScreens::s_backFrame = 0;
uint32_t XScreens::s_backLeft = 0;
uint32_t XScreens::s_backRevealed = 0;
uint32_t XScreens::s_backKeyDirector = 0;
uint32_t XScreens::s_backKeyMark = 0;
bool XScreens::s_backKeyDown = false;

std::vector<XScreens::Dialog>& XScreens::dialogs() {
    // Never destroyed: a dialog released late at process exit still finds it.
    static auto* list = new std::vector<Dialog>();
    return *list;
}

void XScreens::push(lark::Scene* scene) {
    if (!scene) {
        return;
    }
    // Stamped before the director call, so input handled from this frame on is refused.
    screenChanged();
    lark::Director::getInstance()->pushScene(scene);
}

void XScreens::replace(lark::Scene* scene) {
    if (!scene) {
        return;
    }
    screenChanged();
    lark::Director::getInstance()->replaceScene(scene);
}

void XScreens::pop() {
    screenChanged();
    const lark::Director* director = lark::Director::getInstance();
    const lark::Scene* running = director->getRunningScene();
    // The pop records its director, frame and the scene it leaves; the revealed scene stays 0
    // until screenEntered names it.
    s_backDirector = director->getObjectId();
    s_backFrame = director->getTotalFrames();
    s_backLeft = running ? running->getObjectId() : 0;
    s_backRevealed = 0;
    lark::Director::getInstance()->popScene();
}

void XScreens::dialogAsked(const lark::Node* dialog) {
    if (!dialog) {
        return;
    }
    const lark::Scene* running = lark::Director::getInstance()->getRunningScene();
    std::vector<Dialog>& list = dialogs();
    // Asking again moves the dialog to the end of the list, so its latest ask lies over earlier
    // dialogs; askedOver is 0 with no running scene.
    list.erase(
        std::remove_if(list.begin(), list.end(), [dialog](const Dialog& d) { return d.node == dialog; }),
        list.end());
    list.push_back({dialog, running ? running->getObjectId() : 0});
    screenChanged();
}

void XScreens::dialogShown(const lark::Node* dialog) {
    if (!dialog) {
        return;
    }
    std::vector<Dialog>& list = dialogs();
    auto found =
        std::find_if(list.begin(), list.end(), [dialog](const Dialog& d) { return d.node == dialog; });
    if (found == list.end()) {
        // Put on a scene without being asked for: it covers all the same.
        list.push_back({dialog, 0});
    } else {
        // Once on stage, coverage rests on the dialog running on the scene, not on the scene it
        // was asked over.
        found->askedOver = 0;
    }
    screenChanged();
}

void XScreens::dialogLeft(const lark::Node* dialog) {
    const std::vector<Dialog>& list = dialogs();
    // The entry stays until dialogClosed; only a dialog in the list counts as a screen change.
    if (std::any_of(list.begin(), list.end(), [dialog](const Dialog& d) { return d.node == dialog; })) {
        screenChanged();
    }
}

void XScreens::dialogClosed(const lark::Node* dialog) {
    std::vector<Dialog>& list = dialogs();
    list.erase(
        std::remove_if(list.begin(), list.end(), [dialog](const Dialog& d) { return d.node == dialog; }),
        list.end());
}

bool XScreens::isShowing(const lark::Node* node) {
    return isOnRunningScreen(node) && !isCovered(node);
}

bool XScreens::isOnRunningScreen(const lark::Node* node) {
    const lark::Scene* running = lark::Director::getInstance()->getRunningScene();
    return node && running && node->getScene() == running && screenUnchangedSince(inputMark());
}

bool XScreens::screenUnchangedSince(uint32_t mark) {
    // With a change at frame 50 under this director, mark 50 counts as changed and mark 51 as
    // unchanged.
    return s_screenDirector != directorId() || mark > s_screenFrame;
}

void XScreens::screenChanged() {
    const lark::Director* director = lark::Director::getInstance();
    s_screenDirector = director->getObjectId();
    s_screenFrame = director->getTotalFrames();
    lark::SeenChanges::note();
}

bool XScreens::isCovered(const lark::Node* node) {
    const lark::Scene* scene = node ? node->getScene() : nullptr;
    if (!scene) {
        return false;
    }
    const std::vector<Dialog>& list = dialogs();
    // The latest dialog that holds the node: only later ones lie over it.
    size_t from = 0;
    for (size_t i = list.size(); i-- > 0;) {
        const lark::Node* ancestor = node;
        while (ancestor && ancestor != list[i].node) {
            ancestor = ancestor->getParent();
        }
        if (ancestor) {
            from = i + 1;
            break;
        }
    }
    for (size_t i = from; i < list.size(); ++i) {
        const Dialog& dialog = list[i];
        const bool onStage = dialog.node->isRunning() && dialog.node->getScene() == scene;
        // A dialog queued but not yet on stage covers the scene it was asked over; an askedOver of
        // 0 never matches.
        const bool onItsWay = dialog.askedOver != 0 && dialog.askedOver == scene->getObjectId();
        if (onStage || onItsWay) {
            return true;
        }
    }
    return false;
}

bool XScreens::mayGoBack(const lark::Node* node) {
    if (!isOnRunningScreen(node)) {
        return false;
    }
    const lark::Director* director = lark::Director::getInstance();
    // Going back is free when this director made no pop, or when the running scene is not the one
    // the last pop revealed.
    if (s_backDirector != director->getObjectId() ||
        director->getRunningScene()->getObjectId() != s_backRevealed) {
        return true;
    }
    const double interval = director->getAnimationInterval();
    // For example, 0.25 s at an interval of 1/60 s gives 15 frames; input must come more than 15
    // frames after the pop. A non-positive interval gives 0.
    const double frames = interval > 0 ? std::ceil(kBackGestureSeconds / interval) : 0;
    return double(inputMark() - s_backFrame) > frames;
}

void XScreens::screenEntered(const lark::Node* layer) {
    const lark::Director* director = lark::Director::getInstance();
    const lark::Scene* scene = layer ? layer->getScene() : nullptr;
    // The screen a pop brings up enters in the frame the pop shows in.
    if (scene && s_backDirector == director->getObjectId() && director->getTotalFrames() == s_backFrame &&
        scene->getObjectId() != s_backLeft) {
        s_backRevealed = scene->getObjectId();
    }
}

uint32_t XScreens::inputMark() {
    return lark::SeenChanges::inputMark();
}

bool XScreens::unchangedSince(uint32_t mark) {
    return lark::SeenChanges::unchangedSince(mark);
}

void XScreens::changed() {
    lark::SeenChanges::note();
}

void XScreens::backKeyPressed() {
    s_backKeyDirector = directorId();
    s_backKeyMark = inputMark();
    s_backKeyDown = true;
}

bool XScreens::backKeyStands() {
    // The press stands when none was recorded, it came under another director, or nothing changed
    // since its input mark.
    return !s_backKeyDown || s_backKeyDirector != directorId() || unchangedSince(s_backKeyMark);
}

uint32_t XScreens::directorId() {
    return lark::Director::getInstance()->getObjectId();
}
