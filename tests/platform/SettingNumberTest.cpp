#include "platform/SettingNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using lark::SettingNumber;

// What a setting's number may be written as, and what it reads as; whatever
// else is refused whole, the value left as it was.
TEST(SettingNumber, ReadsADecimalNumberThatIsTheWholeTextAndNothingElse) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    constexpr float kUntouched = 7.0f;
    struct Case {
        std::string text;
        bool taken;
        float value;
    };
    const Case cases[] = {
        {"20", true, 20},
        {"0", true, 0},
        {"007", true, 7},
        {"20.5", true, 20.5f},
        {"0.25", true, 0.25f},
        {"-3", true, -3},
        {"-0.5", true, -0.5f},
        {"2e1", true, 20},
        {"4E2", true, 400},
        {"2e+1", true, 20},
        {"15e-1", true, 1.5f},
        // Numbers all the same, past a float's range: each setting's range refuses them.
        {"1e39", true, kInfinity},
        {"1e308", true, kInfinity},
        {std::string(60, '9'), true, kInfinity},
        {"-1e308", true, -kInfinity},
        {"1e-60", true, 0},
        // Not written as the settings' numbers are.
        {"", false, kUntouched},
        {"+20", false, kUntouched},
        {"+2", false, kUntouched},
        {"--2", false, kUntouched},
        {"-", false, kUntouched},
        {".5", false, kUntouched},
        {"5.", false, kUntouched},
        {"1.2.3", false, kUntouched},
        {"e5", false, kUntouched},
        {"2e", false, kUntouched},
        {"2e+", false, kUntouched},
        {"2e1.5", false, kUntouched},
        {"0x20", false, kUntouched},
        {"0X14", false, kUntouched},
        {" 20", false, kUntouched},
        {"20 ", false, kUntouched},
        {"20\n", false, kUntouched},
        {"20pt", false, kUntouched},
        {"2,5", false, kUntouched},
        {"inf", false, kUntouched},
        {"nan", false, kUntouched},
        {"infinity", false, kUntouched},
        {std::string("2\0"
                     "5",
                     3),
         false, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        float value = kUntouched;
        EXPECT_EQ(SettingNumber::read(c.text, value), c.taken);
        EXPECT_EQ(value, c.value);
    }
}

} // namespace
