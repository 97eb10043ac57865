/*
 * Each step of an instant action applies its end state, time 1, whatever dt is.
 */
#include "scene/ActionInstant.h"

namespace lark {

void ActionInstant::step(float dt) {
    update(1.0f);
}

} // namespace lark
