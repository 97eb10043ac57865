/*
 * Parses "--force" arguments into a table, keyed by path, of replies that override the usual ones,
 * and picks the content type for a forced body. parse checks that the path is one ServedPaths
 * serves, then sets one field of that path's entry, so repeated arguments for the same path add up
 * field by field.
 */
#include "ForcedReply.h"

#include "ServedPaths.h"

#include <cstdlib>

namespace demo {

namespace {

bool readNumber(const std::string& text, int low, int high, int& value) {
    // Nine digits at most, so atoi cannot overflow an int (999999999 fits). Only digits are
    // allowed, so no sign is accepted.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    value = std::atoi(text.c_str());
    return value >= low && value <= high;
}

} // namespace

std::string ForcedReply::contentType(const std::string& path) const {
    // rfind yields npos when there is no slash, and npos + 1 wraps to 0, so the whole name is
    // used; "data/x.png" is looked up as "x.png".
    const std::string implied = ServedPaths::typeOfName(bodyFile.substr(bodyFile.rfind('/') + 1));
    if (!implied.empty()) {
        return implied;
    }
    const std::string served = ServedPaths::typeOf(path);
    // Tried in order: the file's type, then the path's type, then application/octet-stream.
    return served.empty() ? "application/octet-stream" : served;
}

bool ForcedReply::parse(const std::string& argument, std::map<std::string, ForcedReply>& table,
                        std::string& error) {
    const size_t colon = argument.find(':');
    if (argument.empty() || argument[0] != '/' || colon == std::string::npos) {
        error = "expected PATH:KIND[=VALUE], PATH starting with \"/\"";
        return false;
    }
    const std::string path = argument.substr(0, colon);
    if (!ServedPaths::isServed(path)) {
        error = path + " is not a path the city serves (" + ServedPaths::kShown + ")";
        return false;
    }
    const std::string kind = argument.substr(colon + 1);
    // Without an '=', value stays empty, so "status" or "delay" alone fails readNumber, and only
    // "drop" is accepted bare; "drop=1" is rejected.
    const size_t equals = kind.find('=');
    const std::string name = kind.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : kind.substr(equals + 1);
    ForcedReply& reply = table[path];
    // Example: "PATH:delay=250" sets delayMs to 250. A later argument of the same kind for the
    // same path overwrites it.
    if (name == "status" && readNumber(value, 100, 599, reply.status)) {
        return true;
    }
    if (name == "delay" && readNumber(value, 0, 600000, reply.delayMs)) {
        return true;
    }
    if (name == "drop" && equals == std::string::npos) {
        reply.drop = true;
        return true;
    }
    if (name == "body" && !value.empty()) {
        reply.bodyFile = value;
        return true;
    }
    error = "unknown or malformed kind \"" + kind + "\" (status=N, delay=MS, drop, body=FILE)";
    return false;
}

} // namespace demo
