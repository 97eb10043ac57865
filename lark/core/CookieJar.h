#pragma once

#include <string>
#include <vector>

namespace lark::network {

/// One cookie as the cookie file keeps it.
struct CookieRecord {
    std::string domain;
    bool tailmatch = false;
    std::string path;
    bool secure = false;
    std::string name;
    std::string value;
    std::string expires; ///< decimal seconds since 1970
};

/// The HTTP client's cookie list: at most one record per domain, written out in the
/// Netscape cookie-file format.
class CookieJar {
public:
    void setCookieFileName(const std::string& fileName) { _cookieFileName = fileName; }
    const std::string& getCookieFileName() const { return _cookieFileName; }

    /// The first record whose domain occurs anywhere in the URL text, or null.
    const CookieRecord* findForUrl(const std::string& url) const;
    /// Overwrites the record with the same domain, or appends a copy.
    void storeCookie(const CookieRecord& record);
    const std::vector<CookieRecord>& getCookies() const { return _cookies; }

    /// Writes the header and one tab-separated line per record; false (logged) when the
    /// file cannot be written.
    bool writeFile() const;

private:
    std::string _cookieFileName;
    std::vector<CookieRecord> _cookies;
};

} // namespace lark::network
