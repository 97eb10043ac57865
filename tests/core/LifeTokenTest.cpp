#include "core/LifeToken.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using lark::LifeToken;

// A watch sees the one life it was taken from: ended by the owner, renewed
// (a new job, which the earlier watches do not see), or gone with the token.
TEST(LifeToken, AWatchSeesOnlyTheLifeItWasTakenFrom) {
    auto token = std::make_unique<LifeToken>();
    ASSERT_TRUE(token->isAlive());
    const LifeToken::Watch first = token->watch();
    const LifeToken::Watch copy = first;
    EXPECT_TRUE(first.isAlive());

    token->renew();
    const LifeToken::Watch second = token->watch();
    EXPECT_FALSE(first.isAlive()) << "a renewed token ends the life watched so far";
    EXPECT_FALSE(copy.isAlive());
    EXPECT_TRUE(second.isAlive());
    EXPECT_TRUE(first.waiter().expired()) << "the waiter is the same life";
    EXPECT_FALSE(second.waiter().expired());

    token->end();
    EXPECT_FALSE(token->isAlive());
    EXPECT_FALSE(second.isAlive());
    EXPECT_FALSE(token->watch().isAlive()) << "a token with no life gives dead watches";

    token->renew();
    const LifeToken::Watch third = token->watch();
    EXPECT_TRUE(third.isAlive());
    token.reset();
    EXPECT_FALSE(third.isAlive()) << "the life goes with the token";

    EXPECT_FALSE(LifeToken::Watch().isAlive());
    const LifeToken notStarted(LifeToken::Ended);
    EXPECT_FALSE(notStarted.isAlive());
    EXPECT_FALSE(notStarted.watch().isAlive());
}

// The use it is made for: callbacks that outlive their owner skip it.
TEST(LifeToken, CallbacksThatOutliveTheOwnerFindItGone) {
    struct Owner {
        void touched() { ++touches; }
        int touches = 0;
        LifeToken life;
    };
    std::vector<std::function<void()>> later;
    int touches = 0;
    {
        Owner owner;
        for (int i = 0; i < 2; ++i) {
            later.push_back([&owner, life = owner.life.watch()] {
                if (life.isAlive()) {
                    owner.touched();
                }
            });
        }
        later[0]();
        touches = owner.touches;
    }
    later[1]();
    EXPECT_EQ(touches, 1);
}

} // namespace
