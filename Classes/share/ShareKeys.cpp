/*
 * Builds a ShareKeys from its defaults, then reads the file named by the environment variable over
 * them when that variable is set and non-empty. readFile reads the file whole within a size bound.
 * readText then parses it line by line, writing each recognised, non-empty value into its field
 * through a member-pointer table; all other fields keep their values.
 */
#include "share/ShareKeys.h"

#include "core/Log.h"
#include "core/RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

std::string trimmed(const std::string& text) {
    // Newline is absent because getline already drops it; the carriage return covers CRLF line
    // ends.
    const char* blanks = " \t\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string* fieldNamed(ShareKeys& keys, const std::string& name) {
    struct Field {
        const char* name;
        std::string ShareKeys::*member;
    };
    // Maps each name the file may use to the member it sets; matching is exact and case-sensitive.
    static const Field fields[] = {
        {"share_app_key", &ShareKeys::shareAppKey},
        {"sina_weibo_app_key", &ShareKeys::sinaWeiboAppKey},
        {"sina_weibo_app_secret", &ShareKeys::sinaWeiboAppSecret},
        {"tencent_weibo_app_key", &ShareKeys::tencentWeiboAppKey},
        {"tencent_weibo_app_secret", &ShareKeys::tencentWeiboAppSecret},
        {"wechat_app_id", &ShareKeys::weChatAppId},
        {"wechat_app_secret", &ShareKeys::weChatAppSecret},
        {"qzone_app_key", &ShareKeys::qZoneAppKey},
        {"qq_app_id", &ShareKeys::qqAppId},
        {"redirect_uri", &ShareKeys::redirectUri},
    };
    for (const Field& field : fields) {
        if (name == field.name) {
            return &(keys.*field.member);
        }
    }
    return nullptr;
}

} // namespace

ShareKeys ShareKeys::fromSettings() {
    ShareKeys keys;
    const char* path = std::getenv(kSetting);
    // The result is ignored because every failed read has already logged and left the values
    // unchanged.
    if (path && *path) {
        keys.readFile(path);
    }
    return keys;
}

bool ShareKeys::readFile(const std::string& path) {
    FILE* in = lark::openRegularStream(path, "rb");
    if (!in) {
        lark::log("ShareKeys: cannot read the keys file %s; using the built-in keys",
                  lark::shownInLog(path).c_str());
        return false;
    }
    std::string text;
    // One byte more than the limit is requested so that an over-long file shows: a 65537-byte file
    // yields 65537 bytes and is refused below.
    text.resize(kMaxFileSize + 1);
    text.resize(std::fread(&text[0], 1, text.size(), in));
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        lark::log("ShareKeys: cannot read the keys file %s; using the built-in keys",
                  lark::shownInLog(path).c_str());
        return false;
    }
    if (text.size() > kMaxFileSize) {
        lark::log("ShareKeys: the keys file %s is longer than %zu bytes; using the built-in keys",
                  lark::shownInLog(path).c_str(), kMaxFileSize);
        return false;
    }
    readText(text);
    return true;
}

void ShareKeys::readText(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    // The counter advances on every line read, blank and comment lines included, so logged numbers
    // match the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Splitting at the first "=" keeps "a=b" whole as the value of "redirect_uri = a=b".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            lark::log("ShareKeys: line %d of the keys file has no \"=\"; skipped", number);
            continue;
        }
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        std::string* field = fieldNamed(*this, name);
        if (!field) {
            lark::log("ShareKeys: line %d of the keys file names no key; skipped", number);
        } else if (value.empty()) {
            lark::log("ShareKeys: %s is empty in the keys file; keeping the built-in one", name.c_str());
        } else {
            *field = value;
        }
    }
}
