/*
 * Implements a tagged variant: a type tag plus a union that holds a scalar inline or owns a text,
 * list or map through a pointer that clear() deletes. Copy and move assignment build the new
 * payload before clear() releases the old one, so the copy and move constructors zero the union
 * and then delegate to assignment. The to* conversions switch on the tag and clamp numbers that do
 * not fit the target type. The container getters return either the held container or an empty
 * fallback. describeAtDepth renders nested lists and maps as tab-indented text, one entry per
 * line, by recursion.
 */
#include "core/Value.h"

#include "core/StringUtils.h"
#include "core/Truncate.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace lark {

// The const container getters return references to these namespace-scope objects when the type
// does not match.
const Value Value::Null;
const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;

namespace {

// Given to every map built without a source; with 1.0 a map grows its bucket count once its
// element count exceeds it.
constexpr float kMaxLoadFactor = 1.0f;

// Rounds a double to float; magnitudes beyond the float range become infinite.
float narrowToFloat(double v) {
    // For example, 1e40 is finite but above FLT_MAX, so it gives +INFINITY rather than an
    // out-of-range conversion; infinities and NaN skip this branch and are cast as they are.
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX)) {
        return std::copysign(INFINITY, static_cast<float>(v > 0 ? 1 : -1));
    }
    return static_cast<float>(v);
}

// atoi for any text: leading blanks, an optional sign, digits up to the first
// non-digit; a number outside the int range gives the nearest bound.
int textToInt(const std::string& text) {
    // Parsing into long long lets a text like "3000000000" be compared with the int bounds; text
    // with no leading digits gives 0.
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// With a source, the new map copies its entries and its load factor; without one, it is empty with
// kMaxLoadFactor. The caller owns the result, and clear() deletes it.
template <typename M> M* newMap(const M* source) {
    M* map = source ? new M(*source) : new M();
    map->max_load_factor(source ? source->max_load_factor() : kMaxLoadFactor);
    return map;
}

} // namespace

// Resets the payload through the double member, so no stale pointer or scalar bits are left behind
// after a free or before a narrower scalar is written.
void Value::zeroField() {
    _field.doubleVal = 0;
}

Value::Value() {
    zeroField();
}

Value::Value(unsigned char v) : _type(Type::BYTE) {
    zeroField();
    _field.byteVal = v;
}

Value::Value(int v) : _type(Type::INTEGER) {
    zeroField();
    _field.intVal = v;
}

Value::Value(float v) : _type(Type::FLOAT) {
    zeroField();
    _field.floatVal = v;
}

Value::Value(double v) : _type(Type::DOUBLE) {
    _field.doubleVal = v;
}

Value::Value(bool v) : _type(Type::BOOLEAN) {
    zeroField();
    _field.boolVal = v;
}

// A null pointer becomes an empty text rather than being handed to the std::string constructor.
Value::Value(const char* v) : _type(Type::STRING) {
    _field.strVal = new std::string(v ? v : "");
}

Value::Value(const std::string& v) : _type(Type::STRING) {
    _field.strVal = new std::string(v);
}

Value::Value(const ValueVector& v) : _type(Type::VECTOR) {
    _field.vectorVal = new ValueVector(v);
}

Value::Value(const ValueMap& v) : _type(Type::MAP) {
    _field.mapVal = newMap(&v);
}

Value::Value(const ValueMapIntKey& v) : _type(Type::INT_KEY_MAP) {
    _field.intKeyMapVal = newMap(&v);
}

// The zeroed field together with the default NONE tag gives assignment's clear() nothing to free.
Value::Value(const Value& other) {
    zeroField();
    *this = other;
}

// The source ends as NONE with a zeroed field, so its destructor frees nothing.
Value::Value(Value&& other) noexcept {
    zeroField();
    *this = std::move(other);
}

Value::~Value() {
    clear();
}

Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    // A composite payload is copied before the target lets go of its own, so
    // assigning a value held inside the target (an element of its list) is safe.
    Field copied;
    // Zeroing first means a narrow scalar such as a byte leaves the rest of the union at zero.
    copied.doubleVal = 0;
    const Type type = other._type;
    switch (type) {
    case Type::NONE:
        break;
    case Type::BYTE:
        copied.byteVal = other._field.byteVal;
        break;
    case Type::INTEGER:
        copied.intVal = other._field.intVal;
        break;
    case Type::FLOAT:
        copied.floatVal = other._field.floatVal;
        break;
    case Type::DOUBLE:
        copied.doubleVal = other._field.doubleVal;
        break;
    case Type::BOOLEAN:
        copied.boolVal = other._field.boolVal;
        break;
    case Type::STRING:
        copied.strVal = new std::string(*other._field.strVal);
        break;
    case Type::VECTOR:
        copied.vectorVal = new ValueVector(*other._field.vectorVal);
        break;
    case Type::MAP:
        copied.mapVal = newMap(other._field.mapVal);
        break;
    case Type::INT_KEY_MAP:
        copied.intKeyMapVal = newMap(other._field.intKeyMapVal);
        break;
    }
    // Reached only after the copy is complete: if an allocation above throws, the target keeps its
    // old value.
    clear();
    _field = copied;
    _type = type;
    return *this;
}

// Pointers change owner and nothing is allocated, which is why this overload can be noexcept.
Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // Take the payload out of the source first: the source may live inside
    // the target's own list or map.
    Field taken = other._field;
    Type type = other._type;
    // The source is emptied without clear(): its payload now belongs to `taken`, and deleting it
    // would leave the target holding a freed pointer.
    other.zeroField();
    other._type = Type::NONE;
    clear();
    _field = taken;
    _type = type;
    return *this;
}

// Only the four heap-backed types have anything to delete; every other type only needs the field
// zeroed.
void Value::clear() {
    switch (_type) {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    zeroField();
    _type = Type::NONE;
}

// When the type already matches, the value is kept: reset(Type::STRING) on "abc" leaves "abc". A
// scalar type gets a zero payload from clear().
void Value::reset(Type type) {
    if (_type == type) {
        return;
    }
    clear();
    switch (type) {
    case Type::STRING:
        _field.strVal = new std::string();
        break;
    case Type::VECTOR:
        _field.vectorVal = new ValueVector();
        break;
    case Type::MAP:
        _field.mapVal = newMap<ValueMap>(nullptr);
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = newMap<ValueMapIntKey>(nullptr);
        break;
    default:
        break;
    }
    _type = type;
}

// For example: byte 200 gives 200, float 3.9 gives 3 and -3.9 gives -3, double 1e20 gives INT_MAX,
// NaN gives 0, "42abc" gives 42, and NONE or a container gives 0.
int Value::toInt() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return truncateToInt(_field.floatVal);
    case Type::DOUBLE:
        return truncateToInt(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return textToInt(*_field.strVal);
    default:
        return 0;
    }
}

// An int above 2^24 can lose precision here: 16777217 becomes 16777216.0f.
float Value::toFloat() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return static_cast<float>(_field.intVal);
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return narrowToFloat(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0f : 0.0f;
    case Type::STRING:
        // Parsed at double precision first, then clamped to the float range by narrowToFloat.
        return narrowToFloat(textToDouble(_field.strVal->c_str()));
    default:
        return 0.0f;
    }
}

double Value::toDouble() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        return textToDouble(_field.strVal->c_str());
    default:
        return 0.0;
    }
}

// A text is false only when it is exactly "0" or "false"; "FALSE" and "0.0" are true.
bool Value::toBool() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal != 0;
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        return !(*_field.strVal == "0" || *_field.strVal == "false");
    default:
        return false;
    }
}

std::string Value::toString() const {
    switch (_type) {
    case Type::BYTE:
        return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
        return std::to_string(_field.intVal);
    case Type::FLOAT: {
        std::ostringstream out;
        out << std::fixed << std::setprecision(7) << _field.floatVal;
        return out.str();
    }
    case Type::DOUBLE: {
        std::ostringstream out;
        out << std::fixed << std::setprecision(16) << _field.doubleVal;
        return out.str();
    }
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        return std::string();
    }
}

// On another type, writes go to a per-thread scratch list: they never reach this value and are
// wiped by the next such call on the same thread.
ValueVector& Value::getVector() {
    if (_type == Type::VECTOR) {
        return *_field.vectorVal;
    }
    thread_local ValueVector scratch;
    scratch.clear();
    return scratch;
}

const ValueVector& Value::getVector() const {
    return _type == Type::VECTOR ? *_field.vectorVal : ValueVectorNull;
}

ValueMap& Value::getMap() {
    if (_type == Type::MAP) {
        return *_field.mapVal;
    }
    thread_local ValueMap scratch;
    scratch.clear();
    return scratch;
}

const ValueMap& Value::getMap() const {
    return _type == Type::MAP ? *_field.mapVal : ValueMapNull;
}

ValueMapIntKey& Value::getIntKeyMap() {
    if (_type == Type::INT_KEY_MAP) {
        return *_field.intKeyMapVal;
    }
    thread_local ValueMapIntKey scratch;
    scratch.clear();
    return scratch;
}

const ValueMapIntKey& Value::getIntKeyMap() const {
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : ValueMapIntKeyNull;
}

// A zero or negative count gives an empty text.
std::string Value::makeIndent(int count) {
    return std::string(count > 0 ? count : 0, '\t');
}

std::string Value::describe() const {
    return "\n" + describeAtDepth(0);
}

namespace {

// Shared by both map kinds; writeKey prints the key. A nested container starts with a line feed so
// that its opening brace goes on a new line after "key: ". Entries appear in the map's iteration
// order.
template <typename Container, typename WriteKey>
void describeContainer(std::ostringstream& out, const Container& entries, int depth, const char* open,
                       const char* close, WriteKey writeKey) {
    if (depth >= 1) {
        out << "\n";
    }
    out << Value::makeIndent(depth) << open << "\n";
    for (const auto& entry : entries) {
        out << Value::makeIndent(depth + 1);
        writeKey(out, entry);
        out << ": " << entry.second.describeAtDepth(depth + 1);
    }
    out << Value::makeIndent(depth) << close << "\n";
}

} // namespace

// For example, a list holding 1 and "a" at depth 0 gives "[\n\t0: 1\n\t1: a\n]\n". A scalar gives
// its toString() followed by a line feed.
std::string Value::describeAtDepth(int depth) const {
    std::ostringstream out;
    switch (_type) {
    case Type::VECTOR: {
        if (depth >= 1) {
            out << "\n";
        }
        out << makeIndent(depth) << "[\n";
        int index = 0;
        for (const Value& element : *_field.vectorVal) {
            out << makeIndent(depth + 1) << index++ << ": " << element.describeAtDepth(depth + 1);
        }
        out << makeIndent(depth) << "]\n";
        break;
    }
    case Type::MAP:
        describeContainer(out, *_field.mapVal, depth, "{", "}",
                          [](std::ostringstream& o, const ValueMap::value_type& e) { o << e.first; });
        break;
    case Type::INT_KEY_MAP:
        describeContainer(out, *_field.intKeyMapVal, depth, "{", "}",
                          [](std::ostringstream& o, const ValueMapIntKey::value_type& e) { o << e.first; });
        break;
    default:
        out << toString() << "\n";
        break;
    }
    return out.str();
}

} // namespace lark
