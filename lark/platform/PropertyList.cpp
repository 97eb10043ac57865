/*
 * Converts between libplist trees and the engine's Value maps and vectors. Reading runs the bytes
 * through PropertyListGuard, then libplist, checks the kind at the top, and walks the tree with
 * toValue, fillMap and fillVector, dropping kinds that have no Value. Writing first searches the
 * map for texts holding a NUL byte, then builds a tree with toNode and toDict, encodes it as XML
 * and hands the text to writeFileAtomically. readMap and readVector (through parse) and writeMap
 * open the plist library before any plist_ call and return false when it cannot be opened.
 */
#include "platform/PropertyList.h"

#include "core/AtomicFile.h"

#include "core/Log.h"
#include "platform/PropertyListGuard.h"
#include "platform/libraries/PlistLibrary.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lark {

namespace {

bool openPlistLibrary() {
    if (!PlistLibrary::shared().open()) {
        return false;
    }
    return true;
}

// Frees a whole tree through plist_free when the owning PlistPtr goes out of scope, so each early
// return in parse and writeMap releases the root.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool toValue(plist_t node, Value& out);

// Adds each entry of a dictionary node to out; an entry whose key comes back null, or whose kind
// toValue rejects, is left out, and a key already in out is overwritten.
void fillMap(plist_t dict, ValueMap& out) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    if (!iter) {
        return;
    }
    while (true) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, iter, &key, &item);
        // The key is released on every pass, the last one included, before the loop ends on a null
        // item.
        if (!item) {
            free(key);
            break;
        }
        Value value;
        if (key && toValue(item, value)) {
            out[key] = std::move(value);
        }
        free(key);
    }
    // The iterator is freed with free after the walk, and only when one was created.
    free(iter);
}

// Walked with the iterator: libplist finds an item by its index by counting from the
// front, which would make reading an array quadratic in its length.
void fillVector(plist_t array, ValueVector& out) {
    // Room is reserved for every element, although kinds toValue rejects are skipped: [1, a date,
    // "x"] reads as [1, "x"], so later indices move down.
    out.reserve(plist_array_get_size(array));
    plist_array_iter iter = nullptr;
    plist_array_new_iter(array, &iter);
    if (!iter) {
        return;
    }
    while (true) {
        plist_t item = nullptr;
        plist_array_next_item(array, iter, &item);
        if (!item) {
            break;
        }
        Value value;
        if (toValue(item, value)) {
            out.push_back(std::move(value));
        }
    }
    free(iter);
}

// False for the kinds that have no value.
bool toValue(plist_t node, Value& out) {
    // A case writes out only when it returns true; for the default kinds out keeps what it held
    // and the caller drops the entry.
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // The length from the library keeps NUL bytes inside the text; a null pointer reads as an
        // empty string.
        out = Value(text ? std::string(text, static_cast<size_t>(length)) : std::string());
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        out = Value(flag != 0);
        return true;
    }
    case PLIST_REAL: {
        double number = 0.0;
        plist_get_real_val(node, &number);
        out = Value(number);
        return true;
    }
    case PLIST_UINT: {
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        // Only the low 32 bits survive, reinterpreted as signed: 4294967295 reads as -1, and
        // 4294967301 (2^32 + 5) as 5.
        out = Value(static_cast<int>(static_cast<uint32_t>(number)));
        return true;
    }
    case PLIST_DICT: {
        ValueMap map;
        // Containers recurse through fillMap and fillVector, one stack frame per level; the guard
        // bounds the nesting before this runs.
        fillMap(node, map);
        out = Value(map);
        return true;
    }
    case PLIST_ARRAY: {
        ValueVector vector;
        fillVector(node, vector);
        out = Value(vector);
        return true;
    }
    default:
        return false;
    }
}

// Words for the log lines of parse: every kind other than dictionary and array is named a single
// value.
const char* kindName(plist_type type) {
    switch (type) {
    case PLIST_DICT:
        return "a dictionary";
    case PLIST_ARRAY:
        return "an array";
    default:
        return "a single value";
    }
}

// The list's top object when it is of the kind asked for; otherwise null,
// with a line that says why (the library's own refusal says nothing).
PlistPtr parse(const char* data, size_t size, plist_type kind, const std::string& source) {
    if (!openPlistLibrary()) {
        return nullptr;
    }
    std::string why;
    // The guard must accept the bytes before plist_from_memory sees any of them.
    if (!PropertyListGuard::accepts(data, size, why)) {
        log("PropertyList: %s is not read: %s", shownInLog(source).c_str(), why.c_str());
        return nullptr;
    }
    plist_t root = nullptr;
    // The cast to 32 bits holds because the guard refuses anything over UINT32_MAX bytes; a failed
    // parse leaves root null, which the check below reports.
    plist_from_memory(data, static_cast<uint32_t>(size), &root);
    PlistPtr list(root);
    if (!list) {
        log("PropertyList: %s is not read: it is no well-formed property list, XML or binary",
            shownInLog(source).c_str());
        return nullptr;
    }
    // A well-formed list of the wrong kind is freed by PlistPtr as null is returned.
    if (plist_get_node_type(list.get()) != kind) {
        log("PropertyList: %s is not read: its top is %s, not %s", shownInLog(source).c_str(),
            kindName(plist_get_node_type(list.get())), kindName(kind));
        return nullptr;
    }
    return list;
}

// Where the first text holding a NUL byte stands ("a/b/2"; a key counts as
// a text), or false when there is none: the library takes its texts up to
// their first NUL, and would write such a text cut short.
bool findNul(const Value& value, std::string& where);

// where grows by "/key" while an entry is searched and is cut back before the next one, so on true
// it names the path to the text and on false it is as it came in.
bool findNulInMap(const ValueMap& map, std::string& where) {
    for (const auto& entry : map) {
        const size_t before = where.size();
        where += (where.empty() ? "" : "/") + entry.first;
        // The key is tested before its value: a key holding a NUL ends the search with where
        // ending at that key.
        if (entry.first.find('\0') != std::string::npos || findNul(entry.second, where)) {
            return true;
        }
        where.resize(before);
    }
    return false;
}

// Example: {"a": ["x", "y, NUL, z"]} leaves where as "a/1".
bool findNul(const Value& value, std::string& where) {
    switch (value.getType()) {
    case Value::Type::STRING:
        // Numbers, booleans and the other kinds hold no text and never match.
        return value.toString().find('\0') != std::string::npos;
    case Value::Type::VECTOR: {
        const ValueVector& vector = value.getVector();
        for (size_t i = 0; i < vector.size(); ++i) {
            const size_t before = where.size();
            where += (where.empty() ? "" : "/") + std::to_string(i);
            if (findNul(vector[i], where)) {
                return true;
            }
            where.resize(before);
        }
        return false;
    }
    case Value::Type::MAP:
        return findNulInMap(value.getMap(), where);
    default:
        return false;
    }
}

plist_t toNode(const Value& value);

// Entries whose values toNode leaves out (it returns null) are skipped, so the dictionary may hold
// fewer entries than the map.
plist_t toDict(const ValueMap& map) {
    plist_t dict = plist_new_dict();
    for (const auto& entry : map) {
        plist_t item = toNode(entry.second);
        if (item) {
            plist_dict_set_item(dict, entry.first.c_str(), item);
        }
    }
    return dict;
}

// Null for the kinds that are left out.
plist_t toNode(const Value& value) {
    switch (value.getType()) {
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return plist_new_real(value.toDouble());
    case Value::Type::BOOLEAN:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case Value::Type::INTEGER:
        // Sign-extended to 64 bits first: -1 goes to plist_new_uint as 0xFFFFFFFFFFFFFFFF, whose
        // low 32 bits readMap turns back into -1.
        return plist_new_uint(static_cast<uint64_t>(static_cast<int64_t>(value.toInt())));
    case Value::Type::STRING:
        // c_str passes the text only up to its first NUL, which is why writeMap refuses such texts
        // before building the tree.
        return plist_new_string(value.toString().c_str());
    case Value::Type::VECTOR: {
        plist_t array = plist_new_array();
        // Elements of left-out kinds are skipped, so positions after them shift down in the
        // written array.
        for (const auto& element : value.getVector()) {
            plist_t item = toNode(element);
            if (item) {
                plist_array_append_item(array, item);
            }
        }
        return array;
    }
    case Value::Type::MAP:
        return toDict(value.getMap());
    default:
        return nullptr;
    }
}

} // namespace

bool PropertyList::readMap(const char* data, size_t size, ValueMap& out, const std::string& source) {
    // Emptied first, so a refusal anywhere in parse leaves out empty.
    out.clear();
    PlistPtr root = parse(data, size, PLIST_DICT, source);
    if (!root) {
        return false;
    }
    // Entries of kinds toValue rejects are dropped, so the map can hold fewer entries than the
    // list.
    fillMap(root.get(), out);
    return true;
}

bool PropertyList::readVector(const char* data, size_t size, ValueVector& out, const std::string& source) {
    out.clear();
    PlistPtr root = parse(data, size, PLIST_ARRAY, source);
    if (!root) {
        return false;
    }
    fillVector(root.get(), out);
    return true;
}

// Steps in order: open the library, refuse a map holding a NUL text anywhere, build the tree,
// encode it as XML, write; a failing step returns false before the file is touched.
bool PropertyList::writeMap(const ValueMap& map, const std::string& path) {
    if (!openPlistLibrary()) {
        return false;
    }
    std::string where;
    // where starts empty, so the path it reports begins at a top-level key.
    if (findNulInMap(map, where)) {
        log("PropertyList: cannot write %s: the text at \"%s\" holds a NUL byte, which a property list "
            "cannot keep",
            shownInLog(path).c_str(), shownInLog(where).c_str());
        return false;
    }
    // PlistPtr frees the tree on every return below.
    PlistPtr root(toDict(map));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) {
        log("PropertyList: cannot encode %s", shownInLog(path).c_str());
        return false;
    }
    // Written with mode 0644; the encoded text is freed whether or not the write succeeded.
    const bool written = writeFileAtomically(path, xml, length, 0644);
    plist_to_xml_free(xml);
    return written;
}

} // namespace lark
