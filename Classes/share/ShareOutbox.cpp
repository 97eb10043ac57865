#include "share/ShareOutbox.h"

#include "core/AtomicFile.h"
#include "core/Data.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/__Array.h"
#include "core/__Dictionary.h"
#include "core/__String.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

// The picture's extension, dot included, when it is a plain one; else ".jpg".
std::string extensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot > 5) {
        return ".jpg";
    }
    for (size_t i = dot + 1; i < path.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(path[i]))) {
            return ".jpg";
        }
    }
    return path.substr(dot);
}

// The number of the next share: one more than the largest share number
// that starts a file name in the folder ("<n>-..."), never one in use. A
// name whose number is not plain digits, or is too large to count on from,
// is passed over: a stray file cannot stop the shares. Only numbers below
// LONG_MAX are given out, so each is counted when the next is chosen; once
// the largest in use is the last of them, the smallest number not in use is
// given instead.
// -1, said in a line, when the folder cannot be read to its end: a number
// chosen from part of it could be one in use.
long nextNumber(const std::string& folder) {
    std::set<long> used;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const size_t dash = name.find('-');
        if (dash == 0 || dash == std::string::npos) {
            continue;
        }
        long n = 0;
        const auto [end, status] = std::from_chars(name.data(), name.data() + dash, n);
        const bool digits = end == name.data() + dash;
        if (digits && (status == std::errc::result_out_of_range || n == LONG_MAX)) {
            lark::log("share: \"%s\" in the outbox is passed over: its number is too large",
                      lark::shownInLog(name).c_str());
            continue;
        }
        if (digits && status == std::errc()) {
            used.insert(n);
        }
    }
    if (error) {
        lark::log("share: the outbox %s cannot be read: %s", lark::shownInLog(folder).c_str(),
                  error.message().c_str());
        return -1;
    }
    if (used.empty() || *used.rbegin() < LONG_MAX - 1) {
        return used.empty() ? 1 : *used.rbegin() + 1;
    }
    long free = 1;
    for (const long n : used) {
        if (n > free) {
            break;
        }
        if (n == free) {
            ++free;
        }
    }
    return free;
}

// Makes the file of a share at `path`, readable by its owner alone, only
// where nothing stands at that name; false, said in a line, otherwise.
bool writeNew(const std::string& path, const std::string& bytes) {
    int error = 0;
    if (lark::writeNewFileAtomically(path, bytes.data(), bytes.size(), 0600, error)) {
        return true;
    }
    if (error == EEXIST) {
        lark::log("share: %s stands in the outbox already; the share is not delivered",
                  lark::shownInLog(path).c_str());
    } else {
        lark::log("share: %s cannot be written: %s", lark::shownInLog(path).c_str(), std::strerror(error));
    }
    return false;
}

const char* textOf(lark::Ref* object) {
    auto* text = dynamic_cast<lark::__String*>(object);
    return text ? text->cString() : nullptr;
}

} // namespace

std::string ShareOutbox::folder() {
    return lark::FileUtils::getInstance()->getWritablePath() + kFolder + "/";
}

bool ShareOutbox::deliver(const lark::__Dictionary* content, int platform) {
    if (!content) {
        lark::log("share: no content to deliver");
        return false;
    }
    lark::FileUtils* files = lark::FileUtils::getInstance();
    const char* image = textOf(content->objectForKey("image"));
    const std::string imagePath = image ? image : "";
    if (imagePath.empty() || !files->isFileExist(imagePath)) {
        lark::log("share: the picture to share is missing");
        return false;
    }
    const lark::Data picture = files->getDataFromFile(imagePath);
    if (picture.isEmpty()) {
        lark::log("share: the picture to share cannot be read");
        return false;
    }

    // The entries with text values, in the dictionary's order.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    if (lark::__Array* keys = content->allKeys()) {
        for (int64_t i = 0; i < keys->count(); ++i) {
            const char* key = textOf(keys->getObjectAtIndex(i));
            const char* value = key ? textOf(content->objectForKey(key)) : nullptr;
            if (value) {
                writer.Key(key);
                writer.String(value);
            }
        }
    }
    writer.EndObject();

    const std::string outbox = folder();
    if (!files->isDirectoryExist(outbox) && !files->createDirectory(outbox)) {
        lark::log("share: the outbox %s cannot be made", lark::shownInLog(outbox).c_str());
        return false;
    }
    const long number = nextNumber(outbox);
    if (number < 0) {
        return false;
    }
    const std::string base = outbox + std::to_string(number) + "-" + std::to_string(platform);
    const std::string picturePath = base + extensionOf(imagePath);
    const std::string bytes(reinterpret_cast<const char*>(picture.getBytes()),
                            static_cast<size_t>(picture.getSize()));
    // The picture first: an entry is only there when its picture is. A share
    // waiting in the outbox is never written over: each file is made only
    // where its name is free, also of a share another program delivered
    // since the number was chosen.
    if (!writeNew(picturePath, bytes)) {
        return false;
    }
    if (!writeNew(base + ".json", std::string(buffer.GetString(), buffer.GetSize()))) {
        std::remove(picturePath.c_str());
        return false;
    }
    return true;
}
