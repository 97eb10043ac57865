/*
 * Checks that a raw accelerometer sample given to the shared dispatcher is turned to match the
 * status bar orientation. It must arrive as exactly one acceleration event at a listener on the
 * director's event dispatcher, with z and the timestamp unchanged. Orientation 7 is outside the
 * known values: it prints a message and passes the sample through unturned. The platform
 * application is shared by the whole program, so the test puts portrait back at the end.
 */
#include "platform/LKAccelerometerDispatcher.h"

#include "core/EventDispatcher.h"
#include "core/EventListenerAcceleration.h"
#include "platform/LKPlatformApplication.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

namespace {

using lark::Acceleration;
using lark::LKAccelerometerDispatcher;

TEST(LKAccelerometerDispatcher, SamplesTurnWithTheInterfaceAndArriveAsEvents) {
    struct Case {
        int orientation;
        double x;
        double y;
    };
    // The sample is (0.25, -0.5, 1).
    const Case cases[] = {
        {1, 0.25, -0.5},  // portrait: as it is
        {2, 0.5, -0.25},  // upside down: x = -y, y = -x
        {3, 0.5, 0.25},   // landscape right: x = -y, y = x
        {4, -0.5, -0.25}, // landscape left: x = y, y = -x
        {7, 0.25, -0.5},  // unknown: reported, then as it is
    };
    lark::test::DirectorHarness harness;
    harness.installView(); // enables the event dispatcher
    std::vector<Acceleration> received;
    auto* listener = lark::EventListenerAcceleration::create(
        [&received](Acceleration* acceleration, lark::Event*) { received.push_back(*acceleration); });
    // A fixed-priority listener hears events without being attached to any node in a scene.
    harness.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);

    lark::LKPlatformApplication* platform = lark::LKPlatformApplication::sharedApplication();
    LKAccelerometerDispatcher* dispatcher = LKAccelerometerDispatcher::sharedAccelerometerDispather();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        platform->setStatusBarOrientation(c.orientation);
        received.clear();
        // Output is captured per sample so the message can be tied to its case; the expected text
        // matches what the dispatcher prints, spelling included.
        testing::internal::CaptureStdout();
        dispatcher->accelerometer(0.25, -0.5, 1.0, 12.5);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, c.orientation == 7 ? "unknow orientation\n" : "");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_DOUBLE_EQ(received[0].x, c.x);
        EXPECT_DOUBLE_EQ(received[0].y, c.y);
        EXPECT_DOUBLE_EQ(received[0].z, 1.0);
        EXPECT_DOUBLE_EQ(received[0].timestamp, 12.5);
    }
    // Later tests would otherwise see samples turned by the last orientation.
    platform->setStatusBarOrientation(1);
}

} // namespace
