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

namespace {

// Iterative parsing: deep nesting in a hostile reply cannot exhaust the stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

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
    doc.Parse<kParseFlags>(text);
    return !doc.HasParseError() && doc.IsObject();
}

std::string XReadJson::whyNotTaken(const rapidjson::Document& doc) const {
    if (doc.HasParseError()) {
        std::string words = rapidjson::GetParseError_En(doc.GetParseError());
        if (!words.empty() && words.back() == '.') {
            words.pop_back();
        }
        return "not JSON: " + words + " (at byte " + std::to_string(doc.GetErrorOffset()) + ")";
    }
    return doc.IsObject() ? std::string() : "JSON but not an object";
}

bool XReadJson::parseJsonFile(std::string& fileName, rapidjson::Document& doc) const {
    lark::FileUtils* files = lark::FileUtils::getInstance();
    fileName = files->fullPathForFilename(fileName);
    const lark::Data data = fileName.empty() ? lark::Data() : files->getDataFromFile(fileName);
    std::string text;
    if (!data.isEmpty()) {
        text.assign(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
    }
    doc.Parse<kParseFlags>(text.c_str());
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
    const lark::Data data =
        source.empty() ? lark::Data() : lark::FileUtils::getInstance()->getDataFromFile(source);
    std::string bytes;
    if (!data.isEmpty()) {
        bytes.assign(reinterpret_cast<const char*>(data.getBytes()), data.getSize());
    }
    return replaceFile(destinationPath, bytes);
}

bool XReadJson::replaceFile(const std::string& path, const std::string& bytes) {
    return lark::writeFileAtomically(path, bytes.data(), bytes.size(), 0600);
}
