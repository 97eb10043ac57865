#pragma once

#include <string>

/// The sharing service's account key and the social networks' keys. They are
/// secrets: never logged or shown. The values below are the defaults; the
/// setting VALLORIN_SHARE_KEYS names a file that replaces any of them, one
/// "name = value" a line (blank lines and lines starting with "#" are skipped):
///
///   share_app_key, sina_weibo_app_key, sina_weibo_app_secret,
///   tencent_weibo_app_key, tencent_weibo_app_secret, wechat_app_id,
///   wechat_app_secret, qzone_app_key, qq_app_id, redirect_uri
///
/// An unknown name, a line without "=" or an empty value is logged (by name
/// or line number, never the value) and leaves the default in place.
struct ShareKeys {
    static constexpr const char* kSetting = "VALLORIN_SHARE_KEYS";
    /// A keys file longer than this is not read.
    static constexpr size_t kMaxFileSize = 64 * 1024;

    std::string shareAppKey = "a7c3e91b2d48";
    std::string sinaWeiboAppKey = "8024957316";
    std::string sinaWeiboAppSecret = "7e4f0a9c2b61d835fa07c6e2b94d1a58";
    std::string tencentWeiboAppKey = "362947518";
    std::string tencentWeiboAppSecret = "49e0d2a7f15c83b6e0a94d7c21f5b8e3";
    std::string weChatAppId = "wx7a93f0e1b58d2c64";
    std::string weChatAppSecret = "5b1f8d3c09a6e27f4c81b0d9e3a76f25";
    std::string qZoneAppKey = "Qm7tKx2pWc9nRe4s";
    std::string qqAppId = "2758914603";
    /// The sharing service's address the networks return to after sign-in.
    std::string redirectUri = "https://share.vallorin.example/oauth/callback";

    /// The defaults, with the file named by VALLORIN_SHARE_KEYS read over them
    /// when the setting is present.
    static ShareKeys fromSettings();
    /// Reads a keys file over the current values. False, with a log line, when
    /// the file cannot be read or is too long; the values are then unchanged.
    bool readFile(const std::string& path);
    /// Reads the text of a keys file over the current values.
    void readText(const std::string& text);
};
