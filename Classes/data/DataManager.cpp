#include "data/DataManager.h"

#include "data/SettingsWriter.h"
#include "net/XReadJson.h"

#include "core/AtomicFile.h"
#include "core/FileUtils.h"
#include "core/Log.h"
#include "core/Truncate.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// "Y/M/D" with a plausible month and day: the date as the file writes it.
bool parseDay(const char* text, int& year, int& month, int& day) {
    char tail = 0;
    return text && std::sscanf(text, "%d/%d/%d%c", &year, &month, &day, &tail) == 3 && year > 0 &&
           month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

DataManager* DataManager::getInstance() {
    static DataManager* const instance = new DataManager();
    // The settings are those of the writable folder in use: loaded on first
    // use, and again from the new folder when the writable folder has moved.
    if (!instance->_loaded || instance->_folder != lark::FileUtils::getInstance()->getWritablePath()) {
        *instance = DataManager();
        instance->load();
    }
    return instance;
}

std::string DataManager::todayString() {
    int year = 0;
    int month = 0;
    int day = 0;
    const char* fixed = std::getenv("VALLORIN_TODAY");
    if (fixed && *fixed) {
        if (parseDay(fixed, year, month, day)) {
            return std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
        }
        lark::log("VALLORIN_TODAY \"%s\" is not Y/M/D; using the clock", lark::shownInLog(fixed).c_str());
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900) + "/" + std::to_string(local.tm_mon + 1) + "/" +
           std::to_string(local.tm_mday);
}

bool DataManager::read(const std::string& path) {
    return readBytes(XReadJson::fileBytes(path));
}

bool DataManager::readBytes(const std::string& bytes) {
    XReadJson* json = XReadJson::getInstance();
    rapidjson::Document doc;
    if (!json->parseJsonBytes(bytes, doc)) {
        return false;
    }
    if (json->hasMember(doc, "UserName")) {
        _userName = json->getString(doc, "UserName");
    }
    if (json->hasMember(doc, "Password")) {
        _password = json->getString(doc, "Password");
    }
    if (json->hasMember(doc, "Version")) {
        _version = json->getString(doc, "Version");
    }
    if (json->hasMember(doc, "AutoLogin")) {
        _autoLogin = json->getBool(doc, "AutoLogin", false);
    }
    if (json->hasMember(doc, "NetworkValue")) {
        const std::string today = todayString();
        const std::string fileDay = json->hasMember(doc, "Day") ? json->getString(doc, "Day") : std::string();
        if (fileDay == today) {
            _networkValue = static_cast<float>(json->getInt(doc, "NetworkValue", 0));
        }
        _day = today;
    }
    return true;
}

void DataManager::load() {
    _folder = lark::FileUtils::getInstance()->getWritablePath();
    _loaded = true;
    // The file as the saves handed over so far leave it.
    SettingsWriter::getInstance()->flush();
    const std::string path = _folder + kFileName;
    if (read(path)) {
        return;
    }
    if (!keepDamaged(path)) {
        _fileHeld = true;
        return;
    }
    // No file yet, or a damaged one kept aside: the default copy among the resources takes its place.
    const std::string source = lark::FileUtils::getInstance()->fullPathForFilename(kFileName);
    if (source.empty() || source == path) {
        lark::log("DataManager: no default %s among the resources", kFileName);
    }
    // Written off the frame loop, and read from the bytes written.
    const std::string bytes = source == path ? std::string() : XReadJson::fileBytes(source);
    SettingsWriter::getInstance()->write(path, bytes);
    if (!readBytes(bytes)) {
        lark::log("DataManager: %s cannot be read; using the defaults", kFileName);
    }
}

bool DataManager::keepDamaged(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        return true;
    }
    const lark::Data damaged = lark::FileUtils::getInstance()->getDataFromFile(path);
    if (damaged.isEmpty()) {
        // Not damaged, perhaps: out of descriptors or memory for a moment.
        lark::log("DataManager: %s cannot be read now; the defaults are used, and it is not written over",
                  lark::shownInLog(path).c_str());
        return false;
    }
    // The user's name and password may be in it, a hand edit away from
    // readable: they are kept, where the user can mend them, under a name
    // that nothing holds yet. A copy kept earlier is never written over:
    // each name is taken by making it, and a name taken already, by
    // whatever stands there or by a writer meanwhile, passes to the next.
    for (int number = 0; number < kMostDamagedCopies; ++number) {
        const std::string kept = damagedCopyName(path, number);
        int error = 0;
        if (lark::writeNewFileAtomically(kept, damaged.getBytes(), damaged.getSize(), 0600, error)) {
            lark::log("DataManager: %s cannot be read as settings; it is kept as %s, and the default copy "
                      "takes its place",
                      lark::shownInLog(path).c_str(), lark::shownInLog(kept).c_str());
            return true;
        }
        if (error != EEXIST) {
            lark::log("DataManager: %s cannot be read as settings, nor kept aside as %s (%s); it stays as "
                      "it is, and the defaults are used",
                      lark::shownInLog(path).c_str(), lark::shownInLog(kept).c_str(), std::strerror(error));
            return false;
        }
    }
    lark::log("DataManager: %s cannot be read as settings, nor kept aside: %s to %s are taken; it stays as "
              "it is, and the defaults are used",
              lark::shownInLog(path).c_str(), lark::shownInLog(damagedCopyName(path, 0)).c_str(),
              lark::shownInLog(damagedCopyName(path, kMostDamagedCopies - 1)).c_str());
    return false;
}

std::string DataManager::damagedCopyName(const std::string& path, int number) {
    const std::string first = path + kDamagedSuffix;
    return number == 0 ? first : first + "." + std::to_string(number);
}

void DataManager::save() {
    if (_folder.empty()) {
        _folder = lark::FileUtils::getInstance()->getWritablePath();
    }
    if (_fileHeld) {
        // The file this store could not read is read again first: its
        // settings are carried into the store, or it is not written over.
        DataManager again;
        again.load();
        if (again._fileHeld || again._folder != _folder) {
            return;
        }
        _userName = again._userName;
        _password = again._password;
        _autoLogin = again._autoLogin;
        _version = again._version;
        // What was added while the file was held counts on from the file's.
        _networkValue += again._networkValue;
        if (!again._day.empty()) {
            _day = again._day;
        }
        _fileHeld = false;
    }
    SettingsWriter::getInstance()->write(_folder + kFileName, toJsonString());
}

void DataManager::addNetworkValue(float amount) {
    _networkValue += amount;
    save();
}

std::string DataManager::toJsonString() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("UserName");
    writer.String(_userName.c_str(), static_cast<rapidjson::SizeType>(_userName.size()));
    writer.Key("Password");
    writer.String(_password.c_str(), static_cast<rapidjson::SizeType>(_password.size()));
    writer.Key("AutoLogin");
    writer.Bool(_autoLogin);
    writer.Key("Version");
    writer.String(_version.c_str(), static_cast<rapidjson::SizeType>(_version.size()));
    writer.Key("NetworkValue");
    writer.Int(lark::truncateToInt(_networkValue)); // toward zero, kept within int
    writer.Key("Day");
    writer.String(_day.c_str(), static_cast<rapidjson::SizeType>(_day.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}
