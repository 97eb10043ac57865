#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lark {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

/// A small tagged variant: none, byte, int, float, double, bool, text, list,
/// text-keyed map or int-keyed map. Scalars are stored inline; a text, list
/// or map is owned on the heap and copied deeply with the value.
class Value {
public:
    enum class Type : int32_t {
        NONE = 0,
        BYTE = 1,
        INTEGER = 2,
        FLOAT = 3,
        DOUBLE = 4,
        BOOLEAN = 5,
        STRING = 6,
        VECTOR = 7,
        MAP = 8,
        INT_KEY_MAP = 9,
    };

    /// The canonical empty value (type NONE).
    static const Value Null;

    Value();
    explicit Value(unsigned char v);
    Value(int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    /// A null pointer gives an empty text.
    Value(const char* v);
    Value(const std::string& v);
    Value(const ValueVector& v);
    Value(const ValueMap& v);
    Value(const ValueMapIntKey& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;

    /// Frees an owned text, list or map and leaves the value NONE.
    void clear();
    /// Changes the type; a text, list or map type starts with an empty payload.
    void reset(Type type);

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    int toInt() const;
    float toFloat() const;
    double toDouble() const;
    bool toBool() const;
    std::string toString() const;

    /// The held list, map or int-keyed map. On a value of another type the
    /// const forms return the shared empty container and the non-const forms
    /// a scratch container that is emptied on each such call; the value
    /// itself is never read as the wrong member.
    ValueVector& getVector();
    const ValueVector& getVector() const;
    ValueMap& getMap();
    const ValueMap& getMap() const;
    ValueMapIntKey& getIntKeyMap();
    const ValueMapIntKey& getIntKeyMap() const;

    /// A line feed followed by the description at depth 0.
    std::string describe() const;
    std::string describeAtDepth(int depth) const;
    /// A text of `count` tab characters.
    static std::string makeIndent(int count);

private:
    union Field {
        unsigned char byteVal;
        int intVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    void zeroField();

    Field _field;
    Type _type = Type::NONE;
};

/// Canonical empty containers for callers that need a reference to one.
extern const ValueVector ValueVectorNull;
extern const ValueMap ValueMapNull;
extern const ValueMapIntKey ValueMapIntKeyNull;

} // namespace lark
