/*
 * Each life is a fresh shared allocation; watches hold it weakly, so resetting it expires them.
 */
#include "core/LifeToken.h"

namespace lark {

LifeToken::LifeToken() : _life(std::make_shared<char>()) {}

LifeToken::Watch LifeToken::watch() const {
    return Watch(_life);
}

void LifeToken::end() {
    _life.reset();
}

void LifeToken::renew() {
    _life = std::make_shared<char>();
}

} // namespace lark
