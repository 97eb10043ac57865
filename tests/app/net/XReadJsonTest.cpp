/*
 * Checks the XReadJson singleton's parsing, value accessors and file helpers against fixed tables
 * of cases. parseJson takes a C string and accepts only a complete document whose root is an
 * object. The accessors answer the caller's default, or the very value they were given, whenever a
 * key is missing or holds another kind. parseJsonFile resolves a name against the bundle folder of
 * the Linux FileUtils singleton. The file test points that shared folder at a temporary one and
 * sets it back to empty at the end.
 */
#include "net/XReadJson.h"

#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using lark::test::TempFolder;

XReadJson* json() {
    return XReadJson::getInstance();
}

// A balanced nesting of 200000 arrays is taken, while the same depth left unclosed is refused.
// Trailing text after the root object also makes the whole text fail.
TEST(XReadJson, ParseAcceptsOnlyWellFormedObjects) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"an object", R"({"rel":[{"cameraid":"1"}]})", true},
        {"an empty object", "{}", true},
        {"a root array", "[1,2]", false},
        {"a root text", "\"rel\"", false},
        {"empty (a failed request)", "", false},
        {"not JSON", "<html>500</html>", false},
        {"cut short", R"({"rel":[{"cameraid":)", false},
        {"trailing text", R"({"a":1} {"b":2})", false},
        {"deep nesting", "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}", true},
        {"deep and broken", std::string(200000, '['), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc;
        EXPECT_EQ(json()->parseJson(c.text.c_str(), doc), c.parses);
    }
    rapidjson::Document doc;
    // A null text is refused like an empty one.
    EXPECT_FALSE(json()->parseJson(nullptr, doc));
}

TEST(XReadJson, AccessorsAnswerTheirDefaultForMissingOrWrongKinds) {
    rapidjson::Document doc;
    ASSERT_TRUE(json()->parseJson(R"({"text":"abc","digits":"42","int":5,"negative":-3,"fraction":1.5,
        "unsigned":3000000000,"huge":18446744073709551615,"true":true,"false":false,"null":null,
        "array":[1,2],"object":{"x":"y"},"nul":"a\u0000b","chinese":"东城区"})",
                                  doc));
    struct Case {
        const char* member;
        std::string text; // getString
        int integer;      // getInt with default -7
        // -1 marks members where getBool must echo whatever default it gets, so those members are
        // checked once with true and once with false.
        int boolean;      // getBool: 0 false, 1 true, -1 the default (checked with both defaults)
    };
    const Case cases[] = {
        {"text", "abc", -7, -1},  {"digits", "42", -7, -1},      {"int", "", 5, -1},
        {"negative", "", -3, -1}, {"fraction", "", -7, -1},      {"unsigned", "", -7, -1},
        {"huge", "", -7, -1},     {"true", "", -7, 1},           {"false", "", -7, 0},
        {"null", "", -7, -1},     {"array", "", -7, -1},         {"object", "", -7, -1},
        {"nul", "a", -7, -1},     {"chinese", "东城区", -7, -1}, {"missing", "", -7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(json()->hasMember(doc, c.member), std::string(c.member) != "missing");
        EXPECT_EQ(json()->getString(doc, c.member), c.text);
        EXPECT_EQ(json()->getInt(doc, c.member, -7), c.integer);
        if (c.boolean == -1) {
            EXPECT_TRUE(json()->getBool(doc, c.member, true));
            EXPECT_FALSE(json()->getBool(doc, c.member, false));
        } else {
            // A real boolean is passed the opposite default: "true" is read with default false. A
            // true answer then proves the value was read.
            EXPECT_EQ(json()->getBool(doc, c.member, c.boolean == 0), c.boolean == 1);
        }
    }
    // Lookups on values that are not objects find nothing.
    for (const char* notObject : {"array", "text", "int", "null"}) {
        SCOPED_TRACE(notObject);
        const rapidjson::Value& value = doc[notObject];
        EXPECT_FALSE(json()->hasMember(value, "x"));
        EXPECT_EQ(json()->getString(value, "x"), "");
        EXPECT_EQ(json()->getInt(value, "x", 9), 9);
        EXPECT_TRUE(json()->getBool(value, "x", true));
        // getObject on a value that is not an object hands that same value back, so chained
        // lookups always hold a valid reference.
        EXPECT_EQ(&json()->getObject(value, "x"), &value);
    }
    // A null key is not a member.
    EXPECT_FALSE(json()->hasMember(doc, nullptr));
}

TEST(XReadJson, WalkingStepsBackToTheInputWhenTheyCannotBeTaken) {
    rapidjson::Document doc;
    ASSERT_TRUE(
        json()->parseJson(R"({"retData":{"weather":"多云"},"rel":[{"name":"a"},{"name":"b"}]})", doc));
    const rapidjson::Value& data = json()->getObject(doc, "retData");
    EXPECT_EQ(json()->getString(data, "weather"), "多云");
    EXPECT_EQ(&json()->getObject(doc, "missing"), &doc);

    const rapidjson::Value& rel = json()->getObject(doc, "rel");
    ASSERT_TRUE(rel.IsArray());
    EXPECT_EQ(json()->getString(json()->getArrayItem(rel, 1), "name"), "b");
    // Index 2 of a two-item array is one past the end, so the array itself comes back, as it does
    // for 4000000000.
    EXPECT_EQ(&json()->getArrayItem(rel, 2), &rel) << "an index equal to the size gives the array itself";
    EXPECT_EQ(&json()->getArrayItem(rel, 4000000000u), &rel);
    EXPECT_EQ(&json()->getArrayItem(data, 0), &data) << "not an array";
    EXPECT_EQ(&json()->getObject(rel, "name"), &rel) << "not an object";
}

TEST(XReadJson, FilesParseWithObjectOrArrayRootsAndCopiesReplaceWhole) {
    TempFolder bundle;
    // The bundle folder can only be set on the Linux FileUtils, so the test stops if the singleton
    // is of another type.
    auto* files = dynamic_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
    ASSERT_NE(files, nullptr);
    files->setBundleFolder(bundle.path());
    bundle.write("object.json", R"({"Version":"1.0"})");
    bundle.write("array.json", "[1,2]");
    bundle.write("broken.json", "{\"Version\":");

    struct Case {
        std::string name;
        bool parses;
        std::string fullPath;
    };
    // A bundle-relative name and an absolute path both end up as the full path. A missing file
    // leaves the name empty. An array root, refused by parseJson, is accepted from a file.
    const Case cases[] = {
        {"object.json", true, bundle / "object.json"},          {"array.json", true, bundle / "array.json"},
        {"broken.json", false, bundle / "broken.json"},         {"missing.json", false, ""},
        {bundle / "object.json", true, bundle / "object.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        rapidjson::Document doc;
        // parseJsonFile takes the name by reference and rewrites it in place.
        EXPECT_EQ(json()->parseJsonFile(name, doc), c.parses);
        EXPECT_EQ(name, c.fullPath) << "the caller's text becomes the full path";
    }

    // A copy replaces the destination with the source's bytes, owner-only.
    TempFolder target;
    // The old content is longer than the new one, so a copy that did not truncate would leave its
    // tail behind.
    target.write("login.txt", "an older and much longer content that must not survive");
    ASSERT_TRUE(json()->copyFile(bundle / "object.json", target / "login.txt"));
    EXPECT_EQ(lark::test::readFile(target / "login.txt"), R"({"Version":"1.0"})");
    struct stat info {};
    ASSERT_EQ(stat((target / "login.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A missing source still leaves an empty destination.
    ASSERT_TRUE(json()->copyFile(bundle / "missing.json", target / "login.txt"));
    EXPECT_EQ(lark::test::readFile(target / "login.txt"), "");
    // A destination in a missing folder cannot be written.
    EXPECT_FALSE(json()->copyFile(bundle / "object.json", target / "no/such/folder/login.txt"));
    // Reset so later tests do not resolve names in the deleted temporary folder.
    files->setBundleFolder("");
}

} // namespace
