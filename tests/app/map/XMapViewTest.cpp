// The map bridge on the platform view's headless rig: the native map over the
// GL view, its pins, selection, panning, its frame and its registry.

#include "map/XMapView.h"

#include "device/AppSettings.h"
#include "map/MapServices.h"
#include "map/MapView.h"
#include "map/MapViewInfo.h"
#include "map/XMAPointAnnotation.h"
#include "map/XMapPointView.h"
#include "map/XMapViewIOS.h"

#include "DemoCityProcess.h"
#include "FrameLoop.h"
#include "UserInput.h"
#include "ViewRig.h"
#include "core/Console.h"
#include "core/Director.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/EventListenerCustom.h"
#include "core/EventListenerTouchOneByOne.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::LKOverlayView;
using lark::Rect;
using lark::Vec2;
using lark::test::PixelImage;
using lark::test::Rgba;
using lark::test::ViewRig;
using lark::test::ViewRigOptions;

// The test program runs without VALLORIN_CITY_CENTRE: the map opens on the demo city.
constexpr double kLat = AppSettings::kDefaultCityLatitude;
constexpr double kLng = AppSettings::kDefaultCityLongitude;
// The map keeps the ground's proportions: in the 320 x 240-point band the asked
// 0.01° of latitude fills the height, and a degree of longitude takes as many
// points as its metres (about cos(latitude) of a degree of latitude's; the
// ellipsoid adds half a percent, within the checks' slack).
constexpr double kPointsPerDegreeNorth = 240 / 0.01;
const double kPointsPerDegreeEast = kPointsPerDegreeNorth * std::cos(kLat * 3.14159265358979 / 180);
const char* const kNames[] = {"人民路与解放路口", "中山大道东段", "滨江路隧道口", "长青桥北",
                              "新华街",           "建设路口",     "学府路",       "湖滨南路",
                              "望江门",           "北环高架",     "山前大道",     "青年大街"};

// A dozen cameras on a 4 x 3 grid around the city's centre, ids 101 to 112:
// their pins carry their marker's number, 1 to 12, not the id.
std::vector<MapInfo> dozenCameras() {
    std::vector<MapInfo> markers;
    const double rows[] = {0.003, 0.0, -0.003};
    const double columns[] = {-0.0036, -0.0012, 0.0012, 0.0036};
    int id = 1;
    for (double row : rows) {
        for (double column : columns) {
            MapInfo marker;
            marker.name = kNames[id - 1];
            marker.position = Vec2(float(kLat + row), float(kLng + column));
            marker.cameraId = 100 + id++;
            markers.push_back(marker);
        }
    }
    return markers;
}

// A phone screen of 320 x 568 points at the given scale (640 x 1136 design points).
ViewRigOptions phone(float scale) {
    ViewRigOptions options;
    options.width = 320;
    options.height = 568;
    options.scale = scale;
    return options;
}

const MapViewInfo* entry(int id) {
    for (const MapViewInfo& info : getMapViewInfoList()) {
        if (info.id == id) {
            return &info;
        }
    }
    return nullptr;
}

class XMapViewTest : public ::testing::Test {
public:
    // The map layer of 640 x 480 design points at (0, 600) on a running scene.
    void start(float scale, std::vector<MapInfo> markers = dozenCameras(), bool settle = true) {
        startOn(phone(scale), std::move(markers), settle);
    }
    void startOn(const ViewRigOptions& screen, std::vector<MapInfo> markers, bool settle = true) {
        // The map reads the application's settings when it appears: they point
        // at the demo city before they are first read (they are read once).
        ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
        rig = std::make_unique<ViewRig>(screen);
        ASSERT_TRUE(rig->valid());
        scene = lark::Scene::create();
        map = XMapView::create(markers);
        ASSERT_NE(map, nullptr);
        map->setContentSize(lark::Size(640, 480));
        map->setPosition(0, 600);
        map->setSelectCallback([this](int id) { selected.push_back(id); });
        scene->addChild(map);
        rig->director()->runWithScene(scene);
        ASSERT_TRUE(vallorin::test::runFramesUntil(rig->harness(), [this, settle] {
            XMapViewIOS* c = controller();
            return c && c->getMapView() && c->getMapView()->getDrawCount() > 0 &&
                   (!settle || !c->getMapView()->isAnimating());
        }));
    }

    void TearDown() override {
        map = nullptr;
        rig.reset();
        EXPECT_TRUE(getMapViewInfoList().empty()) << "every native map leaves with its layer";
    }

    XMapViewIOS* controller() const {
        const MapViewInfo* info = entry(map->getRegistryId());
        return info ? info->controller : nullptr;
    }
    MapView* mapView() const { return controller()->getMapView(); }
    LKOverlayView* overlay() const { return controller()->getView(); }

    // Where a coordinate stands on the screen, in points.
    Vec2 onScreen(double lat, double lng) const {
        const Rect frame = overlay()->getFrame();
        return frame.origin + mapView()->convertCoordinate({lat, lng});
    }
    Vec2 pinHead(const MapInfo& marker) const {
        return onScreen(marker.position.x, marker.position.y) - Vec2(0, MapView::kPinHeight);
    }

    // A click at a screen point (the platform's touch callbacks, in points).
    void click(const Vec2& at) {
        rig->view()->touchesBegan({{1, at}});
        rig->view()->touchesEnded({{1, at}});
    }

    Rgba pixelAt(const PixelImage& picture, const Vec2& points, float scale) const {
        return picture.at(int(points.x * scale), picture.height - 1 - int(points.y * scale));
    }

    std::unique_ptr<ViewRig> rig;
    lark::Scene* scene = nullptr;
    XMapView* map = nullptr;
    std::vector<int> selected;
};

bool isPurple(const Rgba& c) {
    return lark::test::colorNear(c, Rgba{142, 68, 173, 255}, 12);
}

TEST_F(XMapViewTest, ADozenCamerasStandAsPinsAtTheirProjectedPlaces) {
    const float scale = 2;
    start(scale);
    rig->director()->getConsole()->setSendDebugMessages(true);
    XMapViewIOS* native = controller();
    EXPECT_TRUE(rig->view()->getOverlays().contains(overlay()));
    EXPECT_EQ(native->getIndex(), 12);
    EXPECT_EQ(mapView()->getFrame().size, lark::Size(320, 240)) << "the view's size when it appeared";
    EXPECT_EQ(MapServices::sharedServices()->getApiKey(), AppSettings::get().mapKey());
    EXPECT_EQ(mapView()->getRegion().span.latitudeDelta, 0.01);

    // One pin view per camera, tagged with its marker's number, titled and subtitled.
    ASSERT_EQ(mapView()->getAnnotations().size(), 12u);
    const std::vector<MapInfo> markers = dozenCameras();
    for (size_t i = 0; i < markers.size(); ++i) {
        auto* annotation = dynamic_cast<XMAPointAnnotation*>(mapView()->getAnnotations().at(i));
        ASSERT_NE(annotation, nullptr);
        EXPECT_EQ(annotation->getTag(), int(i) + 1);
        EXPECT_EQ(annotation->getTitle(), markers[i].name);
        char expected[160];
        std::snprintf(expected, sizeof(expected), "%slat:%lf  lng:%lf", markers[i].name.c_str(),
                      double(markers[i].position.x), double(markers[i].position.y));
        EXPECT_EQ(annotation->getSubtitle(), expected);
        auto* pin = dynamic_cast<XMapPointView*>(mapView()->viewForAnnotation(annotation));
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->getTag(), int(i) + 1);
        EXPECT_EQ(pin->getReuseIdentifier(), "pointReuseIndetifier");
        EXPECT_TRUE(pin->canShowCallout());
        EXPECT_TRUE(pin->animatesDrop());
        EXPECT_FALSE(pin->isDraggable());
        EXPECT_EQ(pin->getPinColor(), 2);
    }

    // The region (centre, span 0.01) fills the map's 240 points north-south,
    // north up, and east-west a metre takes as many points (markers carry
    // float degrees: slack of under a point).
    const Vec2 first = onScreen(markers[0].position.x, markers[0].position.y);
    EXPECT_NEAR(first.x, 160 - 0.0036 * kPointsPerDegreeEast, 0.8);
    EXPECT_NEAR(first.y, 28 + 120 - 0.003 * kPointsPerDegreeNorth, 0.3);
    const Vec2 last = onScreen(markers[11].position.x, markers[11].position.y);
    EXPECT_NEAR(last.x, 160 + 0.0036 * kPointsPerDegreeEast, 0.8);
    EXPECT_NEAR(last.y, 28 + 120 + 0.003 * kPointsPerDegreeNorth, 0.3);

    const PixelImage picture = rig->drawAndCapture();
    picture.savePng(lark::test::testOutputDir() + "/map_pins.png");
    for (const MapInfo& marker : markers) {
        SCOPED_TRACE(marker.name);
        EXPECT_TRUE(isPurple(pixelAt(picture, pinHead(marker), scale)))
            << pixelAt(picture, pinHead(marker), scale);
    }
    // Between the pins: the map's plain ground, no pin.
    const Vec2 between = onScreen(kLat + 0.0015, kLng);
    EXPECT_FALSE(isPurple(pixelAt(picture, between, scale)));
    EXPECT_GT(pixelAt(picture, between, scale).g, 200);

    // Later frames move and size the controller's view only; the map keeps its size.
    map->setContentSize(lark::Size(640, 600));
    rig->harness().frame();
    EXPECT_EQ(controller()->getHeight(), 300);
    EXPECT_EQ(overlay()->getFrame().size, lark::Size(320, 300));
    EXPECT_EQ(mapView()->getFrame().size, lark::Size(320, 240));

    // The map service's key is a setting whose default is the built-in key.
    if (!std::getenv("VALLORIN_MAP_KEY")) {
        EXPECT_STREQ(AppSettings::get().mapKey().c_str(), AppSettings::kDefaultMapKey);
    }
    // The key never reaches the log.
    for (const std::string& line : rig->director()->getConsole()->takeDebugMessages()) {
        EXPECT_EQ(line.find(AppSettings::get().mapKey()), std::string::npos) << line;
    }
}

TEST_F(XMapViewTest, AClickOnAPinPostsItsCameraOnceAndEmptyMapDeselects) {
    start(1);
    int posted = 0;
    auto* counter =
        lark::EventListenerCustom::create("SelectVedio", [&posted](lark::EventCustom*) { ++posted; });
    rig->director()->getEventDispatcher()->addListenerWithFixedPriority(counter, 2);
    int engineTouches = 0;
    auto* engine = lark::EventListenerTouchOneByOne::create();
    engine->touchBegan = [&engineTouches](lark::Touch*, lark::Event*) {
        ++engineTouches;
        return true;
    };
    rig->director()->getEventDispatcher()->addListenerWithFixedPriority(engine, 3);

    const std::vector<MapInfo> markers = dozenCameras();
    const MapInfo& fifth = markers[4];
    click(pinHead(fifth));
    EXPECT_EQ(selected, std::vector<int>{5});
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(engineTouches, 0) << "the map keeps its touches from the engine";
    auto* pin =
        dynamic_cast<XMapPointView*>(mapView()->viewForAnnotation(mapView()->getSelectedAnnotation()));
    ASSERT_NE(pin, nullptr);
    EXPECT_TRUE(pin->isSelected());
    EXPECT_EQ(pin->getTag(), 5);

    // The callout: white over the pin, with the title in dark ink.
    PixelImage picture = rig->drawAndCapture();
    picture.savePng(lark::test::testOutputDir() + "/map_callout.png");
    const Vec2 insideCallout = pinHead(fifth) - Vec2(0, MapView::kPinHeadRadius + 10 + 4);
    EXPECT_TRUE(lark::test::pixelNear(picture, int(insideCallout.x),
                                      picture.height - 1 - int(insideCallout.y), Rgba{255, 255, 255, 255}, 3,
                                      "map_callout_fill"));

    // Clicking the selected pin again posts nothing.
    click(pinHead(fifth));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(selected.size(), 1u);

    // Another pin: the first is deselected (posting nothing), the second posts.
    click(pinHead(markers[10]));
    EXPECT_EQ(selected, (std::vector<int>{5, 11}));
    EXPECT_EQ(posted, 2);
    EXPECT_FALSE(pin->isSelected());

    // Empty map: deselects, posts nothing.
    click(onScreen(kLat - 0.0045, kLng - 0.0045));
    EXPECT_EQ(mapView()->getSelectedAnnotation(), nullptr);
    EXPECT_EQ(posted, 2);
    click(pinHead(fifth));
    EXPECT_EQ(selected, (std::vector<int>{5, 11, 5})) << "selectable again once deselected";

    // A drag pans the map and selects nothing (east-west at the scale shown,
    // which changes by millionths as the centre moves north: a hundredth of a
    // point of slack).
    const MapRegion before = mapView()->getRegion();
    const Vec2 from = onScreen(kLat - 0.0045, kLng + 0.0045);
    rig->view()->touchesBegan({{2, from}});
    rig->view()->touchesMoved({{2, from + Vec2(-16, 0)}});
    rig->view()->touchesMoved({{2, from + Vec2(-32, 12)}});
    rig->view()->touchesEnded({{2, from + Vec2(-32, 12)}});
    EXPECT_NEAR(mapView()->getRegion().center.longitude,
                before.center.longitude + 32.0 / 320 * before.span.longitudeDelta, 0.01 / 320 * 0.01);
    EXPECT_NEAR(mapView()->getRegion().center.latitude, before.center.latitude + 12.0 / 240 * 0.01, 1e-9);
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(engineTouches, 0);

    rig->director()->getEventDispatcher()->removeEventListener(counter);
    rig->director()->getEventDispatcher()->removeEventListener(engine);
}

// With the mouse, as a user: a pin beyond the asked span, which the map shows
// now that it keeps the ground's proportions, is tapped where the projection
// puts it; a drag carries the ground under the pointer.
TEST_F(XMapViewTest, TheMouseTapsAPinBeyondTheAskedSpanAndDragsTheGroundAlong) {
    std::vector<MapInfo> markers = dozenCameras();
    MapInfo east;
    east.name = "东湖";
    east.position = Vec2(float(kLat), float(kLng + 0.007));
    east.cameraId = 113; // the thirteenth marker
    markers.push_back(east);
    start(1, markers);
    vallorin::test::UserInput input(*rig);
    // Screen points (origin top left) to the design points the input takes.
    const auto design = [](const Vec2& p) { return Vec2(p.x * 2, (568 - p.y) * 2); };

    const Vec2 head(float(160 + 0.007 * kPointsPerDegreeEast), 28 + 120 - MapView::kPinHeight);
    ASSERT_LT(head.x, 320 - MapView::kPinHeadRadius) << "inside the band";
    const Vec2 tapAt = design(head);
    input.tap(tapAt.x, tapAt.y);
    EXPECT_EQ(selected, std::vector<int>{13});

    // A drag from empty ground, 60 points right and 30 down in steps.
    const Vec2 from(40, 200);
    const MapCoordinate grabbed = mapView()->convertPoint(from - overlay()->getFrame().origin);
    const Vec2 pressAt = design(from);
    input.press(pressAt.x, pressAt.y);
    rig->harness().frame();
    Vec2 finger = from;
    for (int i = 0; i < 6; ++i) {
        finger = finger + Vec2(10, 5);
        const Vec2 at = design(finger);
        input.drag(at.x, at.y);
        rig->harness().frame();
    }
    const Vec2 releaseAt = design(finger);
    input.release(releaseAt.x, releaseAt.y);
    rig->harness().frame();
    const Vec2 under = onScreen(grabbed.latitude, grabbed.longitude);
    EXPECT_NEAR(under.x, finger.x, 0.5);
    EXPECT_NEAR(under.y, finger.y, 0.5);
    EXPECT_EQ(selected, std::vector<int>{13}) << "a drag selects nothing";
}

// Across the date line, with the mouse, at the phone's sizes: the map opened
// at 0°, 179.99°E and panned east past 180° names real longitudes on its
// grid, places a camera at 179.995°W by its short way east of the centre and
// one at 179.999°E west of it, and each is tapped where it stands and gets its
// callout there.
class DateLineTest : public XMapViewTest, public testing::WithParamInterface<ViewRigOptions> {};

TEST_P(DateLineTest, PannedAcrossTheDateLineTheGridAndThePinsNameAndKeepRealLongitudes) {
    const ViewRigOptions screen = GetParam();
    std::vector<MapInfo> markers;
    const double longitudes[] = {-179.995, 179.999};
    for (int id = 1; id <= 2; ++id) {
        MapInfo marker;
        marker.name = kNames[id - 1];
        marker.position = Vec2(0.0f, float(longitudes[id - 1]));
        marker.cameraId = 200 + id; // the pins post their marker's number, id
        markers.push_back(marker);
    }
    startOn(screen, markers);
    mapView()->setRegion({{0, 179.99}, {0.01, 0.01}}, false);
    rig->harness().frame();
    vallorin::test::UserInput input(*rig);
    const Rect band = overlay()->getFrame();
    const Vec2 middle(band.origin.x + band.size.width / 2, band.origin.y + band.size.height / 2);
    // Screen points (origin top left) to the design points (640 wide) the input takes.
    const float perPoint = 640 / screen.width;
    const auto design = [&](const Vec2& p) { return Vec2(p.x * perPoint, (screen.height - p.y) * perPoint); };
    // Two drags of 45 % of the band to the left: the ground moves west, the map looks east.
    for (int drag = 0; drag < 2; ++drag) {
        Vec2 finger(band.getMaxX() - 10, middle.y + 20);
        input.press(design(finger).x, design(finger).y);
        rig->harness().frame();
        for (int step = 0; step < 15; ++step) {
            finger.x -= band.size.width * 0.03f;
            input.drag(design(finger).x, design(finger).y);
            rig->harness().frame();
        }
        input.release(design(finger).x, design(finger).y);
        rig->harness().frame();
    }
    const std::string size = std::to_string(int(screen.width)) + "x" + std::to_string(int(screen.scale));
    rig->drawAndCapture().savePng(lark::test::testOutputDir() + "/map_date_line_" + size + ".png");
    const MapRegion region = mapView()->getRegion();
    ASSERT_LT(region.center.longitude, -179.99) << "panned past 180°";
    ASSERT_GE(region.center.longitude, -180.0);

    int east = 0, west = 0;
    for (const std::string& label : mapView()->getGridLabels()) {
        if (label.find("°E") != std::string::npos || label.find("°W") != std::string::npos) {
            EXPECT_LE(std::stod(label), 180.0) << label;
            east += label.find("°E") != std::string::npos;
            west += label.find("°W") != std::string::npos;
        }
    }
    EXPECT_GT(east, 0) << "no line west of the date line is labelled";
    EXPECT_GT(west, 0) << "no line east of the date line is labelled";

    // The pins where the short way from the centre puts them, at the scale shown.
    const double pointsPerDegreeEast = band.size.width / region.span.longitudeDelta;
    for (int id = 1; id <= 2; ++id) {
        SCOPED_TRACE("camera at " + std::to_string(longitudes[id - 1]));
        double eastOfCentre = longitudes[id - 1] - region.center.longitude;
        eastOfCentre -= eastOfCentre > 180 ? 360 : 0;
        const Vec2 head(float(middle.x + eastOfCentre * pointsPerDegreeEast), middle.y - MapView::kPinHeight);
        ASSERT_GT(head.x, band.getMinX() + MapView::kPinHeadRadius);
        ASSERT_LT(head.x, band.getMaxX() - MapView::kPinHeadRadius);
        selected.clear();
        input.tap(design(head).x, design(head).y);
        EXPECT_EQ(selected, std::vector<int>{id});
        const PixelImage picture = rig->drawAndCapture();
        const std::string name = "map_date_line_" + size + "_" + std::to_string(id);
        picture.savePng(lark::test::testOutputDir() + "/" + name + ".png");
        const Vec2 insideCallout = head - Vec2(0, MapView::kPinHeadRadius + 10 + 4);
        EXPECT_TRUE(lark::test::pixelNear(picture, int(insideCallout.x * screen.scale),
                                          picture.height - 1 - int(insideCallout.y * screen.scale),
                                          Rgba{255, 255, 255, 255}, 3, name + "_callout"));
    }
}

ViewRigOptions screenOf(float width, float height, float scale) {
    ViewRigOptions options;
    options.width = width;
    options.height = height;
    options.scale = scale;
    return options;
}

INSTANTIATE_TEST_SUITE_P(Phones, DateLineTest,
                         testing::Values(screenOf(320, 568, 1), screenOf(320, 568, 2),
                                         screenOf(640, 1136, 1)),
                         [](const testing::TestParamInfo<ViewRigOptions>& info) {
                             return std::to_string(int(info.param.width)) + "x" +
                                    std::to_string(int(info.param.height)) + "at" +
                                    std::to_string(int(info.param.scale));
                         });

// Each channel of two screens within `tolerance`; both saved on failure.
::testing::AssertionResult sameScreen(const PixelImage& actual, const PixelImage& expected, int tolerance,
                                      const std::string& name) {
    if (actual.width != expected.width || actual.height != expected.height) {
        return ::testing::AssertionFailure() << "screens of different sizes";
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const Rgba a = actual.at(x, y), e = expected.at(x, y);
            if (!lark::test::colorNear(a, e, tolerance)) {
                const std::string folder = lark::test::testOutputDir();
                actual.savePng(folder + "/" + name + ".png");
                expected.savePng(folder + "/" + name + "_expected.png");
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << actual.height - 1 - y << " from the top is " << a
                       << ", expected " << e << " +/- " << tolerance << " (saved as " << folder << "/" << name
                       << "*.png)";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// A drag by fractions of a point, many small steps each way (north and south
// too, where the east-west scale follows the centre's latitude), a frame
// after each: the map moves what it painted and paints what comes into view,
// and the picture equals the same map painted whole. A selected pin's
// callout crosses the map's top edge, pins cross its sides.
class DragTest : public XMapViewTest, public testing::WithParamInterface<ViewRigOptions> {};

TEST_P(DragTest, PannedInSmallStepsThePictureEqualsOnePaintedWhole) {
    const ViewRigOptions screen = GetParam();
    startOn(screen, dozenCameras());
    // The second camera of the top row: its callout stands over the map's top edge.
    click(pinHead(dozenCameras()[1]));
    ASSERT_EQ(selected, std::vector<int>{2});
    const Rect band = overlay()->getFrame();
    Vec2 finger(band.origin.x + 200, band.origin.y + 122);
    rig->view()->touchesBegan({{3, finger}});
    rig->harness().frame();
    const Vec2 steps[] = {{0.37f, 0.11f}, {-0.29f, 0.43f}, {-0.41f, -0.07f}, {0.13f, -0.38f}, {0.33f, 0.21f}};
    for (const Vec2& step : steps) {
        for (int i = 0; i < 110; ++i) {
            finger = finger + step;
            rig->view()->touchesMoved({{3, finger}});
            rig->harness().frame();
        }
    }
    rig->view()->touchesEnded({{3, finger}});
    ASSERT_EQ(selected, std::vector<int>{2}) << "a drag selects nothing";
    const std::string size = std::to_string(int(screen.width)) + "x" + std::to_string(int(screen.height)) +
                             "at" + std::to_string(screen.scale);
    const PixelImage dragged = rig->drawAndCapture();
    // The same region shown again is painted whole.
    const uint64_t before = mapView()->getPaintedPixels();
    mapView()->setRegion(mapView()->getRegion(), false);
    const PixelImage whole = rig->drawAndCapture();
    ASSERT_EQ(mapView()->getPaintedPixels() - before,
              uint64_t(overlay()->getPixelsWide()) * uint64_t(overlay()->getPixelsHigh()));
    EXPECT_TRUE(sameScreen(dragged, whole, 0, "map_dragged_" + size));
}

INSTANTIATE_TEST_SUITE_P(Phones, DragTest,
                         testing::Values(screenOf(320, 568, 1), screenOf(320, 568, 2),
                                         screenOf(320, 480, 3.2f)),
                         [](const testing::TestParamInfo<ViewRigOptions>& info) {
                             return std::to_string(int(info.param.width)) + "x" +
                                    std::to_string(int(info.param.height)) + "at" +
                                    std::to_string(int(info.param.scale * 10));
                         });

// The map paints, once a frame, only what changed: nothing while nothing
// does, the band a drag brings into view (and the labels held at the map's
// edges), a pin and its callout, all of it under a dialog.
TEST_F(XMapViewTest, EachFramePaintsOnlyWhatChanged) {
    const float scale = 2;
    start(scale);
    const uint64_t picture = uint64_t(overlay()->getPixelsWide()) * uint64_t(overlay()->getPixelsHigh());
    ASSERT_EQ(picture, uint64_t(640 * 480));
    struct Frame {
        uint64_t passes, painted, uploaded;
    };
    const auto counts = [this] {
        return Frame{overlay()->getPaintPasses(), mapView()->getPaintedPixels(),
                     overlay()->getUploadedPixels()};
    };
    // Runs one frame after `action` and answers what it painted and uploaded.
    const auto frameAfter = [&](const std::function<void()>& action) {
        const Frame start = counts();
        action();
        rig->harness().frame();
        const Frame end = counts();
        return Frame{end.passes - start.passes, end.painted - start.painted, end.uploaded - start.uploaded};
    };

    // Nothing changes: nothing is painted or uploaded.
    Frame idle = frameAfter([] {});
    EXPECT_EQ(idle.passes, 0u);
    EXPECT_EQ(idle.painted, 0u);
    EXPECT_EQ(idle.uploaded, 0u);

    // Drags along each axis by 1.3 points, 2.6 pixels, a frame: the map
    // pans by 2 or 3 whole pixels, keeping the rest for the next.
    struct Drag {
        const char* name;
        Vec2 step;
        uint64_t line; // pixels of one row or column the drag brings
    };
    const Drag drags[] = {{"east", Vec2(-1.3f, 0), 480}, {"north", Vec2(0, 1.3f), 640}};
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        Vec2 finger(160, 150);
        rig->view()->touchesBegan({{4, finger}});
        // Past the click's slop first.
        frameAfter([&] {
            finger = finger + drag.step * 6;
            rig->view()->touchesMoved({{4, finger}});
        });
        // Besides the band: the labels held at the edge the drag runs along,
        // the frame's edges, and now and then a pin that the east-west scale
        // (following the centre's latitude) moved by a hair.
        uint64_t painted = 0;
        constexpr int kFrames = 20;
        for (int i = 0; i < kFrames; ++i) {
            SCOPED_TRACE(i);
            const Frame frame = frameAfter([&] {
                finger = finger + drag.step;
                rig->view()->touchesMoved({{4, finger}});
            });
            EXPECT_EQ(frame.passes, 1u);
            EXPECT_GE(frame.painted, 2 * drag.line);
            EXPECT_LE(frame.painted, 3 * drag.line + picture / 8);
            EXPECT_LE(frame.uploaded, frame.painted);
            painted += frame.painted;
        }
        EXPECT_LE(painted, kFrames * (3 * drag.line + picture / 16));
        rig->view()->touchesEnded({{4, finger}});
        rig->harness().frame();
    }

    // A pin selected: the pin and its callout.
    const Frame selection = frameAfter([this] { click(pinHead(dozenCameras()[5])); });
    ASSERT_EQ(selected, std::vector<int>{6});
    EXPECT_EQ(selection.passes, 1u);
    EXPECT_GT(selection.painted, 0u);
    EXPECT_LE(selection.painted, picture / 3);

    // A dialog over the map: all of it.
    const Frame covered = frameAfter([this] { controller()->setCovered(true); });
    EXPECT_EQ(covered.passes, 1u);
    EXPECT_EQ(covered.painted, picture);
    EXPECT_EQ(covered.uploaded, picture);
}

// One pin dropping into place: each frame paints where it was and where it
// is, a small part of the map, until it lands.
TEST_F(XMapViewTest, ADroppingPinPaintsOnlyWhereItFalls) {
    start(2, {dozenCameras()[5]}, false);
    const uint64_t picture = uint64_t(overlay()->getPixelsWide()) * uint64_t(overlay()->getPixelsHigh());
    int falling = 0;
    while (mapView()->isAnimating()) {
        ASSERT_LT(falling, 100) << "the pin never lands";
        const uint64_t before = mapView()->getPaintedPixels();
        rig->harness().frame();
        const uint64_t painted = mapView()->getPaintedPixels() - before;
        EXPECT_GT(painted, 0u) << "frame " << falling;
        EXPECT_LE(painted, picture / 20) << "frame " << falling;
        ++falling;
    }
    EXPECT_GT(falling, 3);
    const uint64_t landed = mapView()->getPaintedPixels();
    rig->harness().frame();
    rig->harness().frame();
    EXPECT_EQ(mapView()->getPaintedPixels(), landed) << "a pin at rest paints nothing";
}

TEST_F(XMapViewTest, LeavingAndEnteringMakesANewNativeMapUnderANewId) {
    start(1);
    const int first = map->getRegistryId();
    LKOverlayView* firstOverlay = overlay();
    firstOverlay->retain();
    ASSERT_EQ(getMapViewInfoList().size(), 1u);

    rig->director()->pushScene(lark::Scene::create());
    rig->harness().frame();
    EXPECT_EQ(entry(first), nullptr) << "the map leaves with the screen";
    EXPECT_TRUE(getMapViewInfoList().empty());
    EXPECT_FALSE(rig->view()->getOverlays().contains(firstOverlay));
    // No listener while off stage: a selection event reaches nobody.
    int id = 3;
    lark::EventCustom event("SelectVedio");
    event.setUserData(&id);
    rig->director()->getEventDispatcher()->dispatchEvent(&event);
    EXPECT_TRUE(selected.empty());

    rig->director()->popScene();
    ASSERT_TRUE(vallorin::test::runFramesUntil(rig->harness(), [this] {
        return controller() && controller()->getMapView() && mapView()->getDrawCount() > 0 &&
               !mapView()->isAnimating();
    }));
    EXPECT_EQ(map->getRegistryId(), first + 1);
    EXPECT_EQ(getMapViewInfoList().size(), 1u);
    EXPECT_TRUE(rig->view()->getOverlays().contains(overlay()));
    EXPECT_NE(overlay(), firstOverlay);
    EXPECT_EQ(mapView()->getAnnotations().size(), 12u);
    rig->director()->getEventDispatcher()->dispatchEvent(&event);
    EXPECT_EQ(selected, std::vector<int>{3});
    firstOverlay->release();
}

// The selection callback may set another in its place or take the map away
// from its screen: it runs to its end, and the map is there until it returns.
TEST_F(XMapViewTest, ASelectionCallbackThatReplacesItselfOrTakesTheMapAwayRunsToItsEnd) {
    // Long enough to live on the heap, where a destroyed capture shows.
    const std::string note = "the callback, replaced while it runs, still reads this";
    struct Case {
        const char* name;
        std::function<void(XMapView* map, std::vector<std::string>* seen)> during;
        bool mapStays;
    };
    const Case cases[] = {
        {"it sets another callback",
         [](XMapView* map, std::vector<std::string>* seen) {
             map->setSelectCallback([seen](int id) { seen->push_back("second " + std::to_string(id)); });
         },
         true},
        {"it takes the map off the screen that alone held it",
         [](XMapView* map, std::vector<std::string>*) { map->removeFromParent(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        std::vector<std::string> seen;
        XMapView* const shown = map;
        map->setSelectCallback([&seen, &c, shown, note](int id) {
            c.during(shown, &seen);
            seen.push_back(note + " " + std::to_string(id) + " " +
                           std::to_string(shown->getMarkers().size()));
        });
        int id = 4;
        lark::EventCustom event(XMapPointView::kSelectEvent);
        event.setUserData(&id);
        rig->director()->getEventDispatcher()->dispatchEvent(&event);
        EXPECT_EQ(seen, std::vector<std::string>{note + " 4 12"});
        rig->director()->getEventDispatcher()->dispatchEvent(&event);
        EXPECT_EQ(seen.size(), c.mapStays ? 2u : 1u);
        if (c.mapStays) {
            EXPECT_EQ(seen.back(), "second 4");
        }
        TearDown();
    }
}

TEST_F(XMapViewTest, PinsDropIntoPlaceWhenTheMapAppears) {
    // A pin low on the map: it falls from within the map's picture.
    std::vector<MapInfo> one = {dozenCameras()[8]};
    start(1, one, false);
    ASSERT_TRUE(mapView()->isAnimating());
    const Vec2 resting = pinHead(one[0]);
    PixelImage picture = rig->drawAndCapture();
    EXPECT_FALSE(isPurple(pixelAt(picture, resting, 1))) << "still falling";
    // The head is on its way down from 60 points above.
    int headsAbove = 0;
    for (int up = 20; up <= 60; ++up) {
        headsAbove += isPurple(pixelAt(picture, resting - Vec2(0, float(up)), 1));
    }
    EXPECT_GT(headsAbove, 0);
    ASSERT_TRUE(vallorin::test::runFramesUntil(rig->harness(), [this] { return !mapView()->isAnimating(); }));
    picture = rig->drawAndCapture();
    EXPECT_TRUE(isPurple(pixelAt(picture, resting, 1))) << "landed";
}

TEST(XMapViewFrame, TheOverlayCoversTheLayersRectangleAtScalesOneAndTwo) {
    ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
    struct Case {
        float scale;
        Vec2 position;
        lark::Size size;
        Rect expected; // screen points, origin top left
    };
    const Case cases[] = {
        {1, Vec2(0, 600), lark::Size(640, 480), Rect(0, 28, 320, 240)},
        {2, Vec2(0, 600), lark::Size(640, 480), Rect(0, 28, 320, 240)},
        // Fractions are truncated toward zero.
        {1, Vec2(10.7f, 600.3f), lark::Size(301, 201), Rect(5, 167, 150, 100)},
        {2, Vec2(10.7f, 600.3f), lark::Size(301, 201), Rect(5, 167, 150, 100)},
        // Above the window's top: a negative top, truncated toward zero.
        {1, Vec2(100, 1000), lark::Size(200, 300), Rect(50, -82, 100, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.scale << " at " << c.position.x << ", " << c.position.y);
        ViewRig rig(phone(c.scale));
        ASSERT_TRUE(rig.valid());
        lark::Scene* scene = lark::Scene::create();
        XMapView* layer = XMapView::create({});
        layer->setContentSize(c.size);
        layer->setPosition(c.position);
        scene->addChild(layer);
        rig.director()->runWithScene(scene);
        rig.harness().frame();
        const MapViewInfo* info = entry(layer->getRegistryId());
        ASSERT_NE(info, nullptr);
        const XMapViewIOS* native = info->controller;
        EXPECT_EQ(native->getLeft(), int(c.expected.origin.x));
        EXPECT_EQ(native->getTop(), int(c.expected.origin.y));
        EXPECT_EQ(native->getWidth(), int(c.expected.size.width));
        EXPECT_EQ(native->getHeight(), int(c.expected.size.height));
        EXPECT_TRUE(native->getView()->getFrame().equals(c.expected));

        // Moved: the next drawn frame follows.
        layer->setPosition(c.position + Vec2(20, -40));
        rig.harness().frame();
        EXPECT_EQ(native->getLeft(), int(c.expected.origin.x + 10));
    }
    EXPECT_TRUE(getMapViewInfoList().empty());
}

TEST(MapRegistry, UnknownIdsAndAnEmptyMapChangeNothing) {
    lark::test::DirectorHarness harness;
    harness.installView();
    std::vector<MapViewInfo> list;
    removeNativeMapView(list, 12345);
    setNativeMapViewFrame(list, 12345, Vec2(0, 0), Vec2(10, 10));
    EXPECT_TRUE(list.empty());

    // Without a platform view the controller is still made and registered.
    const int first = addNativeMapView(list, {});
    const int second = addNativeMapView(list, {});
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(list.size(), 2u);
    removeNativeMapView(list, first);
    const int third = addNativeMapView(list, {});
    EXPECT_EQ(third, second + 1) << "ids are never reused";
    setNativeMapViewFrame(list, second, Vec2(0, 0), Vec2(64, 32));
    EXPECT_EQ(list[0].controller->getWidth(), 64);
    removeNativeMapView(list, second);
    removeNativeMapView(list, third);
    EXPECT_TRUE(list.empty());
}

// A map filled through the controller by hand, on a plain director.
class XMapViewIOSTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(vallorin::test::sharedDemoCity().running());
        harness.installView();
        lark::Vector<MapPoint*> none;
        native = XMapViewIOS::addMapView(none);
        native->retain();
        native->setFrame(0, 0, 320, 240);
        harness.frame(); // the view appears
        ASSERT_NE(native->getMapView(), nullptr);
    }
    void TearDown() override {
        native->removeMapView();
        native->release();
    }

    lark::test::DirectorHarness harness;
    XMapViewIOS* native = nullptr;
};

class Landmark : public MapAnnotation {
public:
    static Landmark* create() {
        auto* landmark = new Landmark();
        landmark->autorelease();
        return landmark;
    }
};

TEST_F(XMapViewIOSTest, PinViewsAreReusedWithTheTagOfTheirNewAnnotation) {
    native->addMarker("东", 1, kLat, kLng + 0.002);
    native->addMarker("西", 2, kLat, kLng - 0.002);
    MapView* mapView = native->getMapView();
    MapAnnotation* east = mapView->getAnnotations().at(0);
    MapAnnotation* west = mapView->getAnnotations().at(1);
    MapAnnotationView* eastView = mapView->viewForAnnotation(east);
    MapAnnotationView* westView = mapView->viewForAnnotation(west);
    ASSERT_NE(eastView, nullptr);
    ASSERT_NE(westView, nullptr);

    // Far to the east: the west pin goes out of sight, its view into the queue
    // (the map shows 0.0155° east-west at this latitude, and keeps views 40
    // points past its edges).
    MapRegion region = mapView->getRegion();
    region.center.longitude += 0.010;
    mapView->setRegion(region, false);
    EXPECT_EQ(mapView->viewForAnnotation(west), nullptr);
    // A camera coming into sight takes the queued view, with its own tag.
    native->addMarker("远", 3, kLat, kLng + 0.012);
    MapAnnotation* far = mapView->getAnnotations().at(2);
    auto* farView = dynamic_cast<XMapPointView*>(mapView->viewForAnnotation(far));
    ASSERT_NE(farView, nullptr);
    EXPECT_EQ(farView, westView) << "the queued view, reused";
    EXPECT_EQ(farView->getAnnotation(), far);
    EXPECT_EQ(farView->getTag(), 3);
    EXPECT_EQ(mapView->viewForAnnotation(east), eastView) << "still in sight, kept";

    // The map's own annotations that are not point annotations keep the map's view.
    EXPECT_EQ(native->viewForAnnotation(mapView, Landmark::create()), nullptr);
    // User-location reports are kept and logged while updating.
    native->didUpdateUserLocation(mapView, {31.5, 121.25}, true);
    EXPECT_EQ(native->getUserLocation().latitude, 31.5);
    native->didUpdateUserLocation(mapView, {1, 2}, false);
    EXPECT_EQ(native->getUserLocation().latitude, 31.5);
}

TEST_F(XMapViewIOSTest, SelectionHookPostsOnlyOnAChangeToSelected) {
    native->addMarker("东", 7, kLat, kLng);
    MapView* mapView = native->getMapView();
    auto* pin = dynamic_cast<XMapPointView*>(mapView->viewForAnnotation(mapView->getAnnotations().at(0)));
    ASSERT_NE(pin, nullptr);
    std::vector<int> posted;
    auto* listener = lark::EventListenerCustom::create("SelectVedio", [&posted](lark::EventCustom* event) {
        posted.push_back(*static_cast<int*>(event->getUserData()));
    });
    harness.director()->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
    struct Step {
        bool select;
        bool selectedAfter;
        std::vector<int> postedAfter;
    };
    const Step steps[] = {
        {true, true, {7}}, {true, true, {7}}, {false, false, {7}}, {false, false, {7}}, {true, true, {7, 7}},
    };
    for (const Step& step : steps) {
        pin->setSelected(step.select, true);
        EXPECT_EQ(pin->isSelected(), step.selectedAfter);
        EXPECT_EQ(posted, step.postedAfter);
    }
    harness.director()->getEventDispatcher()->removeEventListener(listener);
}

} // namespace
