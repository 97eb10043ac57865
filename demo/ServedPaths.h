#pragma once

#include <string>

namespace demo {

/// The paths the city serves, and the type each reply goes out with.
class ServedPaths {
public:
    /// The paths as a person reads them (NAME a picture's file name, N a page's
    /// number, ID a camera's).
    static constexpr const char* kShown = "/Index/cameralist.html, /Index/Link.html, "
                                          "/apistore/weatherservice/weather, /pictures/NAME, /ad/N.html, "
                                          "/ad/N/more.html, /live/ID.ts";

    /// Whether the city answers GET on the path (a picture, page or camera
    /// that does not exist included: it is answered 404).
    static bool isServed(const std::string& path);
    /// The type the path's replies go out with; empty for a path not served.
    static std::string typeOf(const std::string& path);
    /// The type a file's name implies by its extension (.json, .html, .htm,
    /// .txt, .png, .jpg, .jpeg, .ts, in any case); empty for any other.
    static std::string typeOfName(const std::string& name);
    /// A picture's name: letters, digits, '.', '_' and '-', not starting with '.'.
    static bool isPictureName(const std::string& name);
};

} // namespace demo
