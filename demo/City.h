#pragma once

#include <string>
#include <vector>

namespace demo {

/// One street camera of the made-up city.
struct Camera {
    int id = 0;
    std::string name;
    std::string region;
    double latitude = 0;
    double longitude = 0;
};

/// One advertisement: its name, its page (a path on this server) and its
/// picture (a file of the data folder's "pictures").
struct Advert {
    std::string name;
    std::string page;
    std::string picture;
    std::string text;
};

/// The made-up city of Qinghe: its cameras, advertisements and weather, and
/// the replies that the camera server and the weather service give for them.
/// `base` is the address the client reached this server at ("http://host:port"),
/// from which the absolute addresses in the replies are made.
class City {
public:
    static const std::vector<Camera>& cameras();
    static const std::vector<Advert>& adverts();

    /// {"rel":[{"cameraid","name","dpath","region","latitude","longitude"}...]},
    /// every member a text.
    static std::string cameraListJson(const std::string& base);
    /// {"rel":[{"fld_name","fld_url","fld_image"}...]}.
    static std::string linkListJson(const std::string& base);
    /// The day's weather of a city known by its pinyin, {"errNum":0,"retData":{...}};
    /// an error object without "retData" for a wrong key or an unknown city.
    static std::string weatherJson(const std::string& cityPinyin, const std::string& apiKey,
                                   const std::string& expectedKey);
    /// The live-stream address of a camera; the client adds "&subtype=N".
    static std::string streamAddress(const std::string& base, int cameraId);
    /// Advertising page n (1-based) and its second page; empty when there is no such page.
    static std::string advertPage(size_t n, bool second);
    static const Camera* findCamera(int id);
};

} // namespace demo
