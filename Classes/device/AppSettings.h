#pragma once

#include <string>

/// What differs between a test, the demo and a real deployment, read from the
/// environment once, when first asked for:
///   VALLORIN_CAMERA_SERVER   the camera server's base address
///   VALLORIN_WEATHER_SERVER  the weather service's base address
///   VALLORIN_CITY            the city, in pinyin, whose weather is shown
///   VALLORIN_WEATHER_KEY     the weather service's key (never logged)
///   VALLORIN_MAP_KEY         the map service's key (never logged)
///   VALLORIN_CITY_CENTRE     the city's centre, "latitude,longitude" in degrees,
///                            where the map opens
/// Both servers default to the demo city on this machine, the centre to its centre.
class AppSettings {
public:
    /// The demo city's usual port.
    static constexpr int kDemoCityPort = 8787;
    static constexpr const char* kDefaultServer = "http://127.0.0.1:8787";
    static constexpr const char* kDefaultCity = "qinghe";
    static constexpr const char* kDefaultWeatherKey = "c20d8f1e4b97a36e05d2f8c14e9b7a30";
    static constexpr const char* kDefaultMapKey = "5d0e8b3a71c94f26b8e1a0d7c3f95b42";
    /// The demo city's centre, in degrees.
    static constexpr double kDefaultCityLatitude = 31.2350;
    static constexpr double kDefaultCityLongitude = 121.4820;

    struct Coordinate {
        double latitude = 0;
        double longitude = 0;
    };

    static const AppSettings& get();

    /// Without a trailing "/".
    const std::string& cameraServer() const { return _cameraServer; }
    const std::string& weatherServer() const { return _weatherServer; }
    const std::string& city() const { return _city; }
    const std::string& weatherKey() const { return _weatherKey; }
    const std::string& mapKey() const { return _mapKey; }
    const Coordinate& cityCentre() const { return _cityCentre; }

    /// Reads a centre written "latitude,longitude" in degrees (blanks allowed
    /// around either number): latitude within [-90, 90], longitude within
    /// [-180, 180], finite, and nothing else in the text. False, leaving
    /// `centre` alone, for anything else.
    static bool parseCoordinate(const std::string& text, Coordinate& centre);
    /// The city's centre a VALLORIN_CITY_CENTRE value gives: null or empty
    /// gives the default; a value parseCoordinate refuses gives the default
    /// and one log line.
    static Coordinate cityCentreFrom(const char* value);

private:
    AppSettings();

    std::string _cameraServer;
    std::string _weatherServer;
    std::string _city;
    std::string _weatherKey;
    std::string _mapKey;
    Coordinate _cityCentre{kDefaultCityLatitude, kDefaultCityLongitude};
};
