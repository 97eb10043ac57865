/*
 * Holds the city's fixed cameras and adverts and builds the text replies made from them: camera
 * and link lists as JSON, a weather reply and the advert pages as HTML. The lists are built once,
 * on first use, and live for the whole program, so the pointers findCamera returns stay valid. The
 * JSON builders run every value through jsonText and prefix addresses with `base`, so the same
 * data answers whichever address the client used.
 */
#include "City.h"

#include <cstdio>

namespace demo {

namespace {

// Text for a JSON string: quotes, backslashes and control characters escaped.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    // Iterating as unsigned char keeps UTF-8 bytes (0x80 and above) out of the control-character
    // branch, so the Chinese names pass through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Only the four characters below are replaced; every other byte is copied as is.
std::string htmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string degrees(double value) {
    char text[32];
    // Always six decimals, e.g. 31.2350 + 0.0031 prints as "31.238100".
    std::snprintf(text, sizeof(text), "%.6f", value);
    return text;
}

// Every camera lies within 0.01 degrees of the city's centre.
constexpr double kCentreLatitude = 31.2350;
constexpr double kCentreLongitude = 121.4820;

} // namespace

const std::vector<Camera>& City::cameras() {
    // A function-local static: built on the first call, then shared by cameraListJson, findCamera
    // and every later caller.
    static const std::vector<Camera> list = {
        {1, "人民路与解放路口", "东城区", kCentreLatitude + 0.0031, kCentreLongitude + 0.0042},
        {2, "中山大道东段", "东城区", kCentreLatitude + 0.0012, kCentreLongitude + 0.0067},
        {3, "滨江路隧道口", "东城区", kCentreLatitude - 0.0024, kCentreLongitude + 0.0081},
        {4, "长青桥北", "西城区", kCentreLatitude + 0.0048, kCentreLongitude - 0.0035},
        {5, "新华街", "西城区", kCentreLatitude + 0.0005, kCentreLongitude - 0.0061},
        {6, "建设路口", "西城区", kCentreLatitude - 0.0037, kCentreLongitude - 0.0029},
        {7, "学府路", "南湖区", kCentreLatitude - 0.0058, kCentreLongitude + 0.0016},
        {8, "湖滨南路", "南湖区", kCentreLatitude - 0.0079, kCentreLongitude - 0.0008},
        {9, "望江门", "南湖区", kCentreLatitude - 0.0066, kCentreLongitude + 0.0049},
        {10, "北环高架", "北山区", kCentreLatitude + 0.0083, kCentreLongitude + 0.0011},
        {11, "山前大道", "北山区", kCentreLatitude + 0.0069, kCentreLongitude - 0.0074},
        {12, "青年大街", "北山区", kCentreLatitude + 0.0091, kCentreLongitude + 0.0057},
    };
    return list;
}

const std::vector<Advert>& City::adverts() {
    static const std::vector<Advert> list = {
        {"清河春季车展", "/ad/1.html", "ad1.png",
         "清河国际会展中心四月举办春季车展，新能源车型集中亮相，凭票可参加试驾活动。"},
        {"滨江夜跑节", "/ad/2.html", "ad2.png",
         "每周六晚七点滨江步道夜跑，沿途补给站与音乐表演，欢迎市民报名参加。"},
        {"地铁三号线开通", "/ad/3.html", "ad3.png",
         "地铁三号线全线开通运营，早晚高峰发车间隔三分钟，换乘更便捷。"},
        {"文明驾驶倡议", "/ad/4.html", "ad4.png", "礼让行人，不闯红灯，不占用应急车道，共建清河畅通道路。"},
    };
    return list;
}

// A linear search of the twelve cameras; null when no camera has that id.
const Camera* City::findCamera(int id) {
    for (const Camera& camera : cameras()) {
        if (camera.id == id) {
            return &camera;
        }
    }
    return nullptr;
}

std::string City::streamAddress(const std::string& base, int cameraId) {
    // Example: base "B" and camera 3 give "B/live/3.ts?camera=3".
    return base + "/live/" + std::to_string(cameraId) + ".ts?camera=" + std::to_string(cameraId);
}

std::string City::cameraListJson(const std::string& base) {
    std::string json = "{\"rel\":[";
    bool first = true;
    for (const Camera& camera : cameras()) {
        if (!first) {
            json += ",";
        }
        first = false;
        // The id and both coordinates are also sent through jsonText, so every member goes out
        // quoted, e.g. "cameraid":"1".
        json +=
            "{\"cameraid\":" + jsonText(std::to_string(camera.id)) + ",\"name\":" + jsonText(camera.name) +
            ",\"dpath\":" + jsonText(streamAddress(base, camera.id)) +
            ",\"region\":" + jsonText(camera.region) + ",\"latitude\":" + jsonText(degrees(camera.latitude)) +
            ",\"longitude\":" + jsonText(degrees(camera.longitude)) + "}";
    }
    return json + "]}";
}

std::string City::linkListJson(const std::string& base) {
    std::string json = "{\"rel\":[";
    bool first = true;
    for (const Advert& advert : adverts()) {
        if (!first) {
            json += ",";
        }
        first = false;
        // The advert's page and picture are relative, and base is put before each of them, so the
        // client receives absolute addresses.
        json += "{\"fld_name\":" + jsonText(advert.name) + ",\"fld_url\":" + jsonText(base + advert.page) +
                ",\"fld_image\":" + jsonText(base + "/pictures/" + advert.picture) + "}";
    }
    return json + "]}";
}

std::string City::weatherJson(const std::string& cityPinyin, const std::string& apiKey,
                              const std::string& expectedKey) {
    // The key is checked before the city, so a wrong key with an unknown city still gets the key
    // error.
    if (apiKey != expectedKey) {
        return "{\"errNum\":300202,\"errMsg\":\"Missing apikey\"}";
    }
    if (cityPinyin != "qinghe") {
        return "{\"errNum\":-1,\"errMsg\":\"city not found\"}";
    }
    return "{\"errNum\":0,\"errMsg\":\"success\",\"retData\":{\"city\":\"清河\",\"pinyin\":\"qinghe\","
           "\"date\":\"15-04-08\",\"time\":\"08:00\",\"weather\":\"小雨\",\"temp\":\"9\",\"l_tmp\":\"5\","
           "\"h_tmp\":\"12\",\"WD\":\"东北风\",\"WS\":\"微风(<10km/h)\"}}";
}

std::string City::advertPage(size_t n, bool second) {
    // n is 1-based, so 0 and anything past the number of adverts give an empty string.
    if (n < 1 || n > adverts().size()) {
        return std::string();
    }
    const Advert& advert = adverts()[n - 1];
    const std::string title = htmlText(advert.name) + (second ? " - 详情" : "");
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body>\n";
    page += "<h1>" + title + "</h1>\n";
    if (second) {
        page += "<p>详情请咨询清河市民服务热线，或关注清河交通官方账号获取最新消息。</p>\n";
        page += "<p><a href=\"" + advert.page + "\">返回</a></p>\n";
    } else {
        page += "<p>" + htmlText(advert.text) + "</p>\n";
        // Cutting the last five characters removes ".html": "/ad/1.html" becomes
        // "/ad/1/more.html", the page that `second` serves.
        const std::string more = advert.page.substr(0, advert.page.size() - 5) + "/more.html";
        page += "<p><a href=\"" + more + "\">了解更多</a></p>\n";
    }
    return page + "</body></html>\n";
}

} // namespace demo
