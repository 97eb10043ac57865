/*
 * A do-nothing finite action; clone and reverse each return a new one, whose initialiser always
 * succeeds.
 */
#include "scene/ExtraAction.h"

#include <new>

namespace lark {

ExtraAction* ExtraAction::create() {
    return makeRef<ExtraAction>([](ExtraAction*) { return true; });
}

ExtraAction* ExtraAction::clone() const {
    return create();
}

ExtraAction* ExtraAction::reverse() const {
    return create();
}

} // namespace lark
