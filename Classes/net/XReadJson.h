#pragma once

#include <rapidjson/document.h>

#include <string>

/// Reads the application's JSON (replies and the settings file) over
/// RapidJSON. A member that is missing, or of another kind than the one asked
/// for, reads as the accessor's default; a lookup on a value that is not an
/// object finds nothing. Nothing here ends the process on hostile input.
class XReadJson {
public:
    /// Made on first use, kept for the life of the process.
    static XReadJson* getInstance();

    virtual ~XReadJson() = default;

    /// Parses the NUL-terminated text, a reply; true when it parsed, its root
    /// is an object and its texts are UTF-8 (bytes that are not, or an
    /// escaped half of a surrogate pair, refuse it). Null text: false.
    bool parseJson(const char* text, rapidjson::Document& doc) const;
    /// Why parseJson did not take what it left in `doc`, in the JSON reader's
    /// words: "not JSON: " and what is wrong where ("Invalid value (at byte
    /// 0)", "Invalid encoding in string (at byte 9)"), "JSON but not an
    /// object", or "not UTF-8: " and why; empty when it took it.
    std::string whyNotTaken(const rapidjson::Document& doc) const;
    /// Replaces fileName by its full path (the file utilities' search), reads
    /// the file and parses it; true when it parsed and its root is an object
    /// or an array. A missing file does not parse.
    bool parseJsonFile(std::string& fileName, rapidjson::Document& doc) const;
    /// Parses bytes as parseJsonFile parses a file's (up to a first NUL):
    /// true when they parsed and their root is an object or an array.
    bool parseJsonBytes(const std::string& bytes, rapidjson::Document& doc) const;
    /// What kind of JSON value it is, for a line that says why a reply was
    /// not taken: "an object", "a list", "a text", "a number", "true or
    /// false" or "null".
    static const char* kindOf(const rapidjson::Value& value);

    /// Whether value is an object with a member of that name.
    bool hasMember(const rapidjson::Value& object, const char* name) const;
    /// The member's text (up to its first NUL); empty unless it is a text.
    std::string getString(const rapidjson::Value& object, const char* name) const;
    /// The member's value when it is a signed 32-bit integer; else defaultValue.
    int getInt(const rapidjson::Value& object, const char* name, int defaultValue) const;
    /// The member's value when it is true or false; else defaultValue.
    bool getBool(const rapidjson::Value& object, const char* name, bool defaultValue) const;
    /// The member when value is an object that has it; otherwise value itself.
    const rapidjson::Value& getObject(const rapidjson::Value& value, const char* name) const;
    /// The element when value is an array longer than index; otherwise value itself.
    const rapidjson::Value& getArrayItem(const rapidjson::Value& value, unsigned index) const;

    /// Copies the source's bytes (none when it cannot be read) over
    /// destinationPath, through a temporary file beside it that is renamed in
    /// place, readable and writable by the owner only (lark's
    /// writeFileAtomically: a link is followed to the file it names, and what
    /// is not a file is never replaced). True when the destination was
    /// written.
    bool copyFile(const std::string& source, const std::string& destinationPath) const;

    /// Writes bytes over path the same way (temporary file, rename, mode 0600).
    static bool replaceFile(const std::string& path, const std::string& bytes);
    /// The whole file's bytes, as copyFile copies them: the empty text when
    /// it is missing, cannot be read or is no regular file.
    static std::string fileBytes(const std::string& path);

private:
    XReadJson() = default;
};
