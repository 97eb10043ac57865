/*
 * Tests lark::Value, a tagged value holding none, a byte, int, float, double, bool, text, list,
 * map or int-key map. The tests cover its conversion readings, copies and moves (including
 * assigning from inside itself), reset and clear, the accessors for the wrong type, and the
 * describe text. Many expectations pin exact text formats and edge readings that callers depend
 * on.
 */
#include "core/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

using lark::Value;
using lark::ValueMap;
using lark::ValueMapIntKey;
using lark::ValueVector;
using Type = lark::Value::Type;

// One row of the table: a value, its expected type, and the expected result of each reading, from
// toInt through toString.
struct ConversionCase {
    const char* name;
    Value value;
    Type type;
    int asInt;
    float asFloat;
    double asDouble;
    bool asBool;
    std::string asString;
};

// One row per type of value and reading, including the quirks callers rely on
// (texts of floats and doubles, bytes as characters, exact bool texts).
TEST(Value, ConversionTable) {
    // Rows to note. A byte reads as one character (65 gives "A"), and byte 0 gives a one-character
    // string holding NUL, not an empty one. Float texts carry 7 digits after the point and doubles
    // carry 16. Text reads false only for exactly "0" and "false", while "0.0", "False", "no" and
    // "" all read true. Containers read as 0, false and "".
    const ConversionCase cases[] = {
        {"none", Value(), Type::NONE, 0, 0.0f, 0.0, false, ""},
        {"byte", Value(static_cast<unsigned char>(65)), Type::BYTE, 65, 65.0f, 65.0, true, "A"},
        {"byte zero", Value(static_cast<unsigned char>(0)), Type::BYTE, 0, 0.0f, 0.0, false,
         std::string(1, '\0')},
        {"int", Value(-42), Type::INTEGER, -42, -42.0f, -42.0, true, "-42"},
        {"int zero", Value(0), Type::INTEGER, 0, 0.0f, 0.0, false, "0"},
        {"float", Value(1.5f), Type::FLOAT, 1, 1.5f, 1.5, true, "1.5000000"},
        {"float hundred", Value(100.0f), Type::FLOAT, 100, 100.0f, 100.0, true, "100.0000000"},
        {"float negative zero", Value(-0.0f), Type::FLOAT, 0, -0.0f, -0.0, false, "-0.0000000"},
        {"double", Value(2.5), Type::DOUBLE, 2, 2.5f, 2.5, true, "2.5000000000000000"},
        {"double negative", Value(-2.5), Type::DOUBLE, -2, -2.5f, -2.5, true, "-2.5000000000000000"},
        {"double two", Value(2.0), Type::DOUBLE, 2, 2.0f, 2.0, true, "2.0000000000000000"},
        {"double tenth", Value(0.1), Type::DOUBLE, 0, 0.1f, 0.1, true, "0.1000000000000000"},
        {"bool true", Value(true), Type::BOOLEAN, 1, 1.0f, 1.0, true, "true"},
        {"bool false", Value(false), Type::BOOLEAN, 0, 0.0f, 0.0, false, "false"},
        {"text number", Value("12abc"), Type::STRING, 12, 12.0f, 12.0, true, "12abc"},
        {"text blanks and sign", Value("  -7"), Type::STRING, -7, -7.0f, -7.0, true, "  -7"},
        {"text long fraction", Value("3.14159265"), Type::STRING, 3, 3.1415926f, 3.1415926, true,
         "3.14159265"},
        {"text zero", Value("0"), Type::STRING, 0, 0.0f, 0.0, false, "0"},
        {"text false", Value("false"), Type::STRING, 0, 0.0f, 0.0, false, "false"},
        {"text zero point zero", Value("0.0"), Type::STRING, 0, 0.0f, 0.0, true, "0.0"},
        {"text False", Value("False"), Type::STRING, 0, 0.0f, 0.0, true, "False"},
        {"text no", Value("no"), Type::STRING, 0, 0.0f, 0.0, true, "no"},
        {"empty text", Value(""), Type::STRING, 0, 0.0f, 0.0, true, ""},
        {"null text", Value(static_cast<const char*>(nullptr)), Type::STRING, 0, 0.0f, 0.0, true, ""},
        {"list", Value(ValueVector{Value(1)}), Type::VECTOR, 0, 0.0f, 0.0, false, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), Type::MAP, 0, 0.0f, 0.0, false, ""},
        {"int key map", Value(ValueMapIntKey{{1, Value(1)}}), Type::INT_KEY_MAP, 0, 0.0f, 0.0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.getType(), c.type);
        EXPECT_EQ(c.value.toInt(), c.asInt);
        EXPECT_EQ(c.value.toFloat(), c.asFloat);
        // EXPECT_EQ treats -0.0f and 0.0f as equal, so the sign is checked on its own for the
        // negative-zero row.
        EXPECT_EQ(std::signbit(c.value.toFloat()), std::signbit(c.asFloat));
        EXPECT_EQ(c.value.toDouble(), c.asDouble);
        EXPECT_EQ(c.value.toBool(), c.asBool);
        EXPECT_EQ(c.value.toString(), c.asString);
    }
}

TEST(Value, NumberReadingsAtTheEdges) {
    // Float and double truncate toward zero, saturate at the int bounds, NaN gives 0.
    EXPECT_EQ(Value(1e12).toInt(), INT_MAX);
    EXPECT_EQ(Value(-1e12f).toInt(), INT_MIN);
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).toInt(), 0);
    EXPECT_EQ(Value(std::numeric_limits<float>::infinity()).toInt(), INT_MAX);
    // A text number outside the int range gives the nearest bound.
    EXPECT_EQ(Value("99999999999").toInt(), INT_MAX);
    EXPECT_EQ(Value("-99999999999").toInt(), INT_MIN);
    // A double beyond the float range narrows to infinity.
    EXPECT_EQ(Value(1e300).toFloat(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Value(-1e300).toFloat(), -std::numeric_limits<float>::infinity());
    // Text numbers keep seven characters after the point.
    EXPECT_EQ(Value("0.123456789").toDouble(), 0.1234567);
    EXPECT_EQ(Value("0.123456789").toFloat(), 0.1234567f);
}

TEST(Value, CopiesOwnTheirPayloadAndMovesHandItOver) {
    Value target(5);
    Value source("text");
    // Assignment replaces the int with a copy of the text, so reassigning source afterwards leaves
    // target reading "text".
    target = source;
    EXPECT_EQ(target.getType(), Type::STRING);
    source = Value("changed");
    EXPECT_EQ(target.toString(), "text");

    ValueMap map{{"k", Value(1)}};
    // A non-default max_load_factor shows that a copy carries over the map's settings, not just
    // its elements.
    map.max_load_factor(0.5f);
    Value mapValue(map);
    Value mapCopy(mapValue);
    EXPECT_EQ(mapCopy.getMap().max_load_factor(), 0.5f);
    // The copy is independent: changing its "k" leaves the original's "k" at 1.
    mapCopy.getMap()["k"] = Value(2);
    EXPECT_EQ(mapValue.getMap().at("k").toInt(), 1);

    Value moved(std::move(mapValue));
    EXPECT_EQ(moved.getType(), Type::MAP);
    // A moved-from value becomes NONE, and it describes itself as a default value does.
    EXPECT_EQ(mapValue.getType(), Type::NONE); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(mapValue.describe(), "\n\n");

    // Assigning an element of a list onto the list that holds it.
    Value list(ValueVector{Value("inner"), Value(2)});
    // The right side lives inside the payload being replaced; the result must still be a copy of
    // that element.
    list = list.getVector()[0];
    EXPECT_EQ(list.getType(), Type::STRING);
    EXPECT_EQ(list.toString(), "inner");
    Value nested(ValueVector{Value(ValueVector{Value(7)})});
    // Move-assigning from a nested element of itself must leave the inner list, holding 7.
    nested = std::move(nested.getVector()[0]);
    ASSERT_EQ(nested.getType(), Type::VECTOR);
    EXPECT_EQ(nested.getVector()[0].toInt(), 7);

    Value self(ValueVector{Value(1)});
    const Value& alias = self;
    // Self-assignment through a reference must keep the one-element list intact.
    self = alias;
    EXPECT_EQ(self.getVector().size(), 1u);

    Value none;
    target = none;
    EXPECT_EQ(target.getType(), Type::NONE);
}

TEST(Value, ResetAndClearChangeTheType) {
    Value v(3);
    // Changing the type gives a fresh, empty payload whose map has the default max load factor of
    // 1.0.
    v.reset(Type::MAP);
    EXPECT_EQ(v.getType(), Type::MAP);
    EXPECT_TRUE(v.getMap().empty());
    EXPECT_EQ(v.getMap().max_load_factor(), 1.0f);
    v.getMap()["a"] = Value(1);
    v.reset(Type::MAP); // the same type keeps the payload
    EXPECT_EQ(v.getMap().size(), 1u);
    // clear returns the value to NONE, which reads as 0.
    v.clear();
    EXPECT_EQ(v.getType(), Type::NONE);
    EXPECT_EQ(v.toInt(), 0);
}

TEST(Value, WrongTypeAccessorsGiveEmptyContainers) {
    const Value text("not a list");
    // For a value of another type, the const accessors return the shared empty containers,
    // identical by address.
    EXPECT_EQ(&text.getVector(), &lark::ValueVectorNull);
    EXPECT_EQ(&text.getMap(), &lark::ValueMapNull);
    EXPECT_EQ(&text.getIntKeyMap(), &lark::ValueMapIntKeyNull);

    Value number(12);
    // Writes through the accessors of a wrong-typed value do not stick: the containers read empty
    // again, the integer still reads 12, and the shared empty vector stays empty.
    number.getVector().push_back(Value(1));
    EXPECT_TRUE(number.getVector().empty());
    number.getMap()["x"] = Value(1);
    EXPECT_TRUE(number.getMap().empty());
    EXPECT_EQ(number.getType(), Type::INTEGER);
    EXPECT_EQ(number.toInt(), 12);
    EXPECT_TRUE(lark::ValueVectorNull.empty());
    EXPECT_EQ(Value::Null.getType(), Type::NONE);
}

TEST(Value, DescribeFormat) {
    struct Case {
        const char* name;
        Value value;
        std::string text;
    };
    ValueMap oneKey{{"key", Value("v")}};
    // Each describe text starts and ends with a newline. A container opens and closes with a
    // bracket line, and each element gets its own line, indented one tab per depth and prefixed by
    // its index or key. A nested container starts on the line after its empty "0: " prefix.
    const Case cases[] = {
        {"list with a nested list", Value(ValueVector{Value(1), Value(ValueVector{Value(2)})}),
         "\n[\n\t0: 1\n\t1: \n\t[\n\t\t0: 2\n\t]\n]\n"},
        {"empty list", Value(ValueVector{}), "\n[\n]\n"},
        {"none", Value(), "\n\n"},
        {"scalar", Value(true), "\ntrue\n"},
        {"map in a list", Value(ValueVector{Value(oneKey)}), "\n[\n\t0: \n\t{\n\t\tkey: v\n\t}\n]\n"},
        {"int key map", Value(ValueMapIntKey{{-3, Value(1.5f)}}), "\n{\n\t-3: 1.5000000\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.describe(), c.text);
    }
    // makeIndent(n) gives n tab characters, and an empty string for 0.
    EXPECT_EQ(Value::makeIndent(3), "\t\t\t");
    EXPECT_EQ(Value::makeIndent(0), "");
}

} // namespace
