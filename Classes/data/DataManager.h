#pragma once

#include <string>

/// The application's small persistent settings, kept in "login.txt" in the
/// writable folder: user name, password, automatic login, version, and a
/// per-day counter with the day it belongs to. The file is read on first use
/// (installed from the default copy among the resources when it is missing or
/// damaged, a damaged one kept beside it as "login.txt.damaged", or, when
/// that name is taken, "login.txt.damaged.1", ".2" ...: no kept copy is ever
/// written over) and
/// rewritten whole after every change of the counter, through a temporary
/// file renamed in place, readable by the owner only; a file kept as a link
/// is written where the link leads, and the link stays. The file is written
/// off the frame loop (SettingsWriter): a save hands the bytes over, and a
/// load first waits for the writes handed over before.
class DataManager {
public:
    static constexpr const char* kFileName = "login.txt";
    /// A damaged settings file is kept beside it under its name and this,
    /// followed by ".1", ".2" ... when that name is taken already.
    static constexpr const char* kDamagedSuffix = ".damaged";
    /// The most names tried for a damaged file's copy, the first included.
    static constexpr int kMostDamagedCopies = 100;

    /// Made and loaded on first use, kept for the life of the process; loaded
    /// again, from the new folder, when the writable folder has moved since.
    static DataManager* getInstance();

    /// A store with the defaults; nothing is read until load().
    DataManager() = default;
    virtual ~DataManager() = default;

    /// Reads the file of the writable folder in use, which later saves write.
    void load();
    /// Has the file written into the folder it was loaded from (the writable
    /// folder in use when it never was), off the frame loop.
    void save();
    void addNetworkValue(float amount);

    /// Today as Y/M/D without leading zeros ("2026/3/7"): the local date, or the
    /// date given by the environment variable VALLORIN_TODAY ("Y/M/D") when set.
    static std::string todayString();
    /// The settings as the file's compact JSON object.
    std::string toJsonString() const;

    const std::string& getDay() const { return _day; }
    float getNetworkValue() const { return _networkValue; }
    const std::string& getUserName() const { return _userName; }
    const std::string& getPassword() const { return _password; }
    bool isAutoLogin() const { return _autoLogin; }
    const std::string& getVersion() const { return _version; }
    const std::string& getFolder() const { return _folder; }

private:
    /// Reads the file at path into the store; false when it does not parse.
    bool read(const std::string& path);
    /// Reads the file's bytes into the store; false when they do not parse.
    bool readBytes(const std::string& bytes);
    /// A file at path that holds bytes but does not read as settings is
    /// copied beside it, under the first of its damaged copies' names that
    /// nothing holds (readable by the owner alone), before the default takes
    /// its place, and said in a line; false, leaving it as it is, when its
    /// bytes cannot be read now, the copy cannot be written or every name is
    /// taken.
    bool keepDamaged(const std::string& path);
    /// The name of the damaged copy `number` of the file at path:
    /// "login.txt.damaged" for 0, then "login.txt.damaged.1" ...
    static std::string damagedCopyName(const std::string& path, int number);

    std::string _day;
    float _networkValue = 0;
    std::string _userName;
    std::string _password;
    bool _autoLogin = false;
    std::string _version;
    std::string _folder;
    bool _loaded = false;
    /// The file holds settings this store could not read or keep aside: a
    /// save reads it again first, and never writes over it unread.
    bool _fileHeld = false;
};
