#include "net/XReadJson.h"

#include "core/AtomicFile.h"
#include "core/Data.h"
#include "core/FileUtils.h"
#include "core/Log.h"

#include <rapidjson/error/en.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Iterative parsing: deep nesting in a hostile reply cannot exhaust the stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;
// A reply is UTF-8 (RFC 8259, 8.1): the reader checks every byte of its texts.
constexpr unsigned kReplyFlags = kParseFlags | rapidjson::kParseValidateEncodingFlag;

// The reply's bytes as the reader takes them, never past their end: its
// check of a UTF-8 sequence reads every byte the first one announces, and
// over a NUL-terminated text that would read past a sequence the end cuts.
class BoundedStream {
public:
    using Ch = char;

    BoundedStream(const char* text, size_t length) : _begin(text), _cursor(text), _end(text + length) {}

    Ch Peek() const { return _cursor == _end ? '\0' : *_cursor; }
    Ch Take() { return _cursor == _end ? '\0' : *_cursor++; }
    size_t Tell() const { return static_cast<size_t>(_cursor - _begin); }

    // Writing is for parsing in place, which replies are not.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    const char* _begin;
    const char* _cursor;
    const char* _end;
};

// Whether a text holds half a surrogate pair. In a reply whose bytes are
// valid UTF-8 only an escape can put one there: the reader turns the escape
// of U+DC00, a low half with no high half before it, into the bytes ED B0 80.
bool holdsHalfASurrogate(const char* text, rapidjson::SizeType length) {
    for (rapidjson::SizeType i = 0; i + 1 < length; ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            return true;
        }
    }
    return false;
}

// Whether every key and text of the value is UTF-8, walked without recursion
// (a reply may nest deeper than the stack would take).
bool allTextIsUtf8(const rapidjson::Value& root) {
    std::vector<const rapidjson::Value*> pending{&root};
    while (!pending.empty()) {
        const rapidjson::Value& value = *pending.back();
        pending.pop_back();
        if (value.IsString()) {
            if (holdsHalfASurrogate(value.GetString(), value.GetStringLength())) {
                return false;
            }
        } else if (value.IsObject()) {
            for (const auto& member : value.GetObject()) {
                if (holdsHalfASurrogate(member.name.GetString(), member.name.GetStringLength())) {
                    return false;
                }
                pending.push_back(&member.value);
            }
        } else if (value.IsArray()) {
            for (const auto& element : value.GetArray()) {
                pending.push_back(&element);
            }
        }
    }
    return true;
}

const rapidjson::Value* findMember(const rapidjson::Value& object, const char* name) {
    if (!name || !object.IsObject()) {
        return nullptr;
    }
    const auto member = object.FindMember(name);
    return member == object.MemberEnd() ? nullptr : &member->value;
}

} // namespace

XReadJson* XReadJson::getInstance() {
    static XReadJson* const instance = new XReadJson();
    return instance;
}

bool XReadJson::parseJson(const char* text, rapidjson::Document& doc) const {
    if (!text) {
        doc.SetNull();
        return false;
    }
    BoundedStream reply(text, std::strlen(text));
    doc.ParseStream<kReplyFlags>(reply);
    return !doc.HasParseError() && doc.IsObject() && allTextIsUtf8(doc);
}

std::string XReadJson::whyNotTaken(const rapidjson::Document& doc) const {
    if (doc.HasParseError()) {
        std::string words = rapidjson::GetParseError_En(doc.GetParseError());
        if (!words.empty() && words.back() == '.') {
            words.pop_back();
        }
        return "not JSON: " + words + " (at byte " + std::to_string(doc.GetErrorOffset()) + ")";
    }
    if (!doc.IsObject()) {
        return "JSON but not an object";
    }
    return allTextIsUtf8(doc) ? std::string() : "not UTF-8: a \\u escape stands for half a surrogate pair";
}

bool XReadJson::parseJsonFile(std::string& fileName, rapidjson::Document& doc) const {
    lark::FileUtils* files = lark::FileUtils::getInstance();
    fileName = files->fullPathForFilename(fileName);
    return parseJsonBytes(fileBytes(fileName), doc);
}

bool XReadJson::parseJsonBytes(const std::string& bytes, rapidjson::Document& doc) const {
    doc.Parse<kParseFlags>(bytes.c_str());
    return !doc.HasParseError() && (doc.IsObject() || doc.IsArray());
}

const char* XReadJson::kindOf(const rapidjson::Value& value) {
    if (value.IsObject()) {
        return "an object";
    }
    if (value.IsArray()) {
        return "a list";
    }
    if (value.IsString()) {
        return "a text";
    }
    if (value.IsNumber()) {
        return "a number";
    }
    return value.IsBool() ? "true or false" : "null";
}

bool XReadJson::hasMember(const rapidjson::Value& object, const char* name) const {
    return findMember(object, name) != nullptr;
}

std::string XReadJson::getString(const rapidjson::Value& object, const char* name) const {
    const rapidjson::Value* member = findMember(object, name);
    return member && member->IsString() ? std::string(member->GetString()) : std::string();
}

int XReadJson::getInt(const rapidjson::Value& object, const char* name, int defaultValue) const {
    const rapidjson::Value* member = findMember(object, name);
    return member && member->IsInt() ? member->GetInt() : defaultValue;
}

bool XReadJson::getBool(const rapidjson::Value& object, const char* name, bool defaultValue) const {
    const rapidjson::Value* member = findMember(object, name);
    return member && member->IsBool() ? member->GetBool() : defaultValue;
}

const rapidjson::Value& XReadJson::getObject(const rapidjson::Value& value, const char* name) const {
    const rapidjson::Value* member = findMember(value, name);
    return member ? *member : value;
}

const rapidjson::Value& XReadJson::getArrayItem(const rapidjson::Value& value, unsigned index) const {
    if (value.IsArray() && index < value.Size()) {
        return value[index];
    }
    return value;
}

bool XReadJson::copyFile(const std::string& source, const std::string& destinationPath) const {
    return replaceFile(destinationPath, fileBytes(source));
}

std::string XReadJson::fileBytes(const std::string& path) {
    const lark::Data data = lark::FileUtils::getInstance()->getDataFromFile(path);
    return data.isEmpty() ? std::string()
                          : std::string(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
}

bool XReadJson::replaceFile(const std::string& path, const std::string& bytes) {
    return lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600);
}
