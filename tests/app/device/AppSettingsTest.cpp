/*
 * Checks how AppSettings turns a "latitude,longitude" setting into a city centre. Each case passes
 * a value to cityCentreFrom and compares the result with either the parsed numbers or the default
 * pair. It then counts the debug lines naming VALLORIN_CITY_CENTRE: a refused value must leave
 * exactly one such line, and an unset or empty value none. A last check shows that parseCoordinate
 * leaves its output alone when it refuses a value.
 */
#include "device/AppSettings.h"

#include "core/Console.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps only the fallback lines. The per-case count in the loop relies on each take returning only
// what was logged since the previous take.
std::vector<std::string> centreLogLines(lark::Director* director) {
    std::vector<std::string> lines;
    for (const std::string& line : director->getConsole()->takeDebugMessages()) {
        if (line.find("VALLORIN_CITY_CENTRE") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(AppSettingsCityCentre, GoodValuesAreTakenAndEverythingElseFallsBackWithOneLogLine) {
    lark::test::DirectorHarness harness;
    harness.director()->getConsole()->setSendDebugMessages(true);
    constexpr double kLat = AppSettings::kDefaultCityLatitude;
    constexpr double kLng = AppSettings::kDefaultCityLongitude;
    struct Case {
        const char* value; // null: not set
        double latitude;
        double longitude;
        bool logged;
    };
    const Case cases[] = {
        // Unset or empty: the demo city, quietly.
        {nullptr, kLat, kLng, false},
        {"", kLat, kLng, false},
        // Good values, blanks around the numbers allowed.
        {"39.9042,116.4074", 39.9042, 116.4074, false},
        {" -33.8688 , 151.2093 ", -33.8688, 151.2093, false},
        {"0,0", 0, 0, false},
        {"90,-180", 90, -180, false},
        {"-90,180", -90, 180, false},
        {"+22.5,114", 22.5, 114, false},
        {"1e1,2E1", 10, 20, false},
        // Malformed.
        {"   ", kLat, kLng, true},
        {"39.9042", kLat, kLng, true},
        {"39.9042;116.4074", kLat, kLng, true},
        {"39.9042 116.4074", kLat, kLng, true},
        {",116.4074", kLat, kLng, true},
        {"39.9042,", kLat, kLng, true},
        {"north,east", kLat, kLng, true},
        {"nan,0", kLat, kLng, true},
        {"inf,0", kLat, kLng, true},
        {"0x1A,0", kLat, kLng, true},
        {"1e999,0", kLat, kLng, true},
        // Extra text.
        {"39.9042,116.4074,12", kLat, kLng, true},
        {"39.9042N,116.4074E", kLat, kLng, true},
        {"39.9042,116.4074 degrees", kLat, kLng, true},
        {"39.9042,116.4074\n", kLat, kLng, true},
        // Out of range.
        {"90.0001,0", kLat, kLng, true},
        {"-91,0", kLat, kLng, true},
        {"0,180.5", kLat, kLng, true},
        {"0,-200", kLat, kLng, true},
        {"121.4820,31.2350", kLat, kLng, true}, // the two swapped
    };
    for (const Case& c : cases) {
        // Quoting the value keeps the empty-string case apart from the null one, which is labelled
        // unset.
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : std::string("unset"));
        const AppSettings::Coordinate centre = AppSettings::cityCentreFrom(c.value);
        EXPECT_DOUBLE_EQ(centre.latitude, c.latitude);
        EXPECT_DOUBLE_EQ(centre.longitude, c.longitude);
        const std::vector<std::string> lines = centreLogLines(harness.director());
        // An ASSERT, so that a count of zero stops the case before lines[0] is read.
        ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            // The search is not for the refused value's own text: every fallback line must show
            // 31.2350,121.4820.
            EXPECT_NE(lines[0].find("31.2350,121.4820"), std::string::npos) << lines[0];
            // One line, whatever the value holds.
            EXPECT_EQ(lines[0].find('\n'), lines[0].size() - 1) << lines[0];
        }
    }

    // Refused values leave the caller's coordinate alone.
    AppSettings::Coordinate kept{1, 2};
    EXPECT_FALSE(AppSettings::parseCoordinate("95,10", kept));
    // The explicit length 5 keeps the embedded NUL, so the text is "1,2", a NUL and "3". It must
    // be refused as a whole rather than read as 1,2.
    EXPECT_FALSE(AppSettings::parseCoordinate(std::string("1,2\0"
                                                          "3",
                                                          5),
                                              kept));
    EXPECT_DOUBLE_EQ(kept.latitude, 1);
    EXPECT_DOUBLE_EQ(kept.longitude, 2);
}

} // namespace
