/*
 * Records the director and drawn-frame count at each noted change, for the whole scene and for
 * each Part, so that input stamped with a frame mark can tell whether what it acts on changed
 * since it was shown. InputScopes nest, and each restores the outer routing when destroyed.
 */
#include "core/SeenChanges.h"

#include "core/Director.h"

namespace lark {

SeenChanges::Part SeenChanges::s_whole;

void SeenChanges::note() {
    s_whole.note();
}

uint32_t SeenChanges::inputMark() {
    return s_routing ? s_routedFrame : framesDrawn();
}

bool SeenChanges::unchangedSince(uint32_t mark) {
    return s_whole.ownUnchangedSince(mark);
}

void SeenChanges::Part::note() {
    _director = directorId();
    _frame = framesDrawn();
    ++s_count;
}

// A whole-scene note counts against every part, so a part is unchanged only when the whole is too.
bool SeenChanges::Part::unchangedSince(uint32_t mark) const {
    return s_whole.ownUnchangedSince(mark) && ownUnchangedSince(mark);
}

// Noted at frame 5: a mark of 5 counts as changed, and 6 as unchanged.
bool SeenChanges::Part::ownUnchangedSince(uint32_t mark) const {
    // A change shows in the frame it noted: input given before that frame
    // was shown was meant for what the user saw before it.
    return _director != directorId() || mark > _frame;
}

uint32_t SeenChanges::directorId() {
    const Director* director = Director::getInstance();
    return director ? director->getObjectId() : 0;
}

uint32_t SeenChanges::framesDrawn() {
    const Director* director = Director::getInstance();
    return director ? director->getTotalFrames() : 0;
}

SeenChanges::InputScope::InputScope(uint32_t frame) : _wasRouting(s_routing), _outerFrame(s_routedFrame) {
    s_routing = true;
    s_routedFrame = frame;
}

SeenChanges::InputScope::~InputScope() {
    s_routing = _wasRouting;
    s_routedFrame = _outerFrame;
}

void SeenChanges::InputScope::setFrame(uint32_t frame) {
    s_routedFrame = frame;
}

} // namespace lark
