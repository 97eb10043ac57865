/*
 * Decides which request paths the city answers and the content type of each reply. typeOf is the
 * one classifier, and isServed only asks whether it found a type. typeOf checks the three fixed
 * JSON paths first, then numbered ad pages, then numbered live streams, then picture names.
 * Pictures take their type from their extension through typeOfName, with a generic binary type
 * when the extension is unknown.
 */
#include "ServedPaths.h"

#include <strings.h>

#include <cctype>

namespace demo {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kPictures = "/pictures/";

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether the path is `start`, one or more digits, then `end`.
bool isNumbered(const std::string& path, const std::string& start, const std::string& end) {
    // The length test demands at least one character between the two parts, so "/ad/.html" (9
    // bytes against 4 + 5) fails, and it keeps the loop's upper bound from going below its start.
    if (path.size() <= start.size() + end.size() || !startsWith(path, start) || !endsWith(path, end)) {
        return false;
    }
    for (size_t i = start.size(); i < path.size() - end.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(path[i]))) {
            return false;
        }
    }
    return true;
}

bool isPage(const std::string& path) {
    // Both forms share the prefix. "/ad/7/more.html" fails the first test because '/' is not a
    // digit, and passes the second. "/ad/7.html" passes the first.
    return isNumbered(path, "/ad/", ".html") || isNumbered(path, "/ad/", "/more.html");
}

bool isStream(const std::string& path) {
    return isNumbered(path, "/live/", ".ts");
}

bool isPicture(const std::string& path) {
    // The part after the prefix must pass isPictureName, which bars '/' and a leading '.', so
    // "/pictures/a/b.png" and "/pictures/../x" are not served.
    return startsWith(path, kPictures) &&
           ServedPaths::isPictureName(path.substr(std::string(kPictures).size()));
}

} // namespace

bool ServedPaths::isServed(const std::string& path) {
    return !typeOf(path).empty();
}

std::string ServedPaths::typeOf(const std::string& path) {
    if (path == "/Index/cameralist.html" || path == "/Index/Link.html" ||
        path == "/apistore/weatherservice/weather") {
        return kJson;
    }
    if (isPage(path)) {
        return kHtml;
    }
    if (isStream(path)) {
        return "video/mp2t";
    }
    if (isPicture(path)) {
        // Given the whole path, which works here because the picture name holds no '/'.
        // "/pictures/map.PNG" gives image/png, and "/pictures/notes" has no dot and gets the
        // octet-stream fallback.
        const std::string type = typeOfName(path);
        return type.empty() ? "application/octet-stream" : type;
    }
    return "";
}

std::string ServedPaths::typeOfName(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot followed later by '/' belongs to a directory, so "/a.b/c" has no extension. A name
    // that ends in '.' yields an empty extension, which matches nothing.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) {
        return "";
    }
    const char* extension = name.c_str() + dot + 1;
    static const struct {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {"json", kJson},        {"html", kHtml},
        {"htm", kHtml},         {"txt", "text/plain; charset=utf-8"},
        {"png", "image/png"},   {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"}, {"ts", "video/mp2t"},
    };
    for (const auto& known : kTypes) {
        // strcasecmp ignores case, so "JPG" and "jpg" both give image/jpeg.
        if (strcasecmp(extension, known.extension) == 0) {
            return known.type;
        }
    }
    return "";
}

bool ServedPaths::isPictureName(const std::string& name) {
    if (name.empty() || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        // The cast keeps bytes above 127 within isalnum's allowed range.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

} // namespace demo
