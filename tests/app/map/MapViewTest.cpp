// Our map component on its own: the work of adding annotations, which of
// them get views, and the projection that keeps the ground's proportions.
#include "map/MapView.h"
#include "map/MapAnnotationView.h"
#include "map/MapPointAnnotation.h"
#include "map/MapViewDelegate.h"

#include "core/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

TEST(MapViewTest, EachAddedAnnotationIsTestedOnceAndOnlyThoseInSightGetViews) {
    MapView* map = MapView::create(lark::Rect(0, 0, 640, 480));
    ASSERT_NE(map, nullptr);
    map->retain();
    map->setRegion({{31.235, 121.482}, {0.02, 0.02}}, false);

    // A long camera list: half of it in the region, half far away.
    constexpr int kCount = 4000;
    std::vector<MapPointAnnotation*> annotations;
    const long before = map->getSightTestCount();
    for (int i = 0; i < kCount; ++i) {
        MapPointAnnotation* annotation = MapPointAnnotation::create();
        ASSERT_NE(annotation, nullptr);
        const double away = i % 2 ? 10.0 : 0.0;
        annotation->setCoordinate({31.235 + away + (i % 100) * 1e-5, 121.482});
        map->addAnnotation(annotation);
        annotations.push_back(annotation);
    }
    // Adding one annotation tests that one, not all those added before it.
    EXPECT_EQ(map->getSightTestCount() - before, kCount);
    ASSERT_EQ(map->getAnnotations().size(), size_t(kCount));

    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map->viewForAnnotation(annotations[i]) != nullptr, i % 2 == 0);
    }

    // Adding one again changes nothing.
    const long again = map->getSightTestCount();
    map->addAnnotation(annotations[0]);
    EXPECT_EQ(map->getAnnotations().size(), size_t(kCount));
    EXPECT_EQ(map->getSightTestCount(), again);

    // Moving the region brings the far half into sight and sends the near
    // half's views back to the queue.
    map->setRegion({{41.235, 121.482}, {0.02, 0.02}}, false);
    for (int i = 0; i < kCount; i += 501) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map->viewForAnnotation(annotations[i]) != nullptr, i % 2 == 1);
    }
    map->release();
}

// Metres along a degree at 30° and 60° of latitude, from the published table
// for the WGS 84 ellipsoid.
struct Ground {
    double latitude;
    double metresPerDegreeOfLatitude;
    double metresPerDegreeOfLongitude;
};
constexpr Ground kAt30{30, 110852.4, 96486.3};
constexpr Ground kAt60{60, 111412.3, 55799.9};

MapCoordinate offset(const MapCoordinate& from, const Ground& ground, double north, double east) {
    return {from.latitude + north / ground.metresPerDegreeOfLatitude,
            from.longitude + east / ground.metresPerDegreeOfLongitude};
}

struct ProjectionCase {
    const char* name;
    Ground ground;
    double longitude;
    MapSpan asked;
    lark::Size frame;
};

// The band of the main screen (320 x 240 points) and a tall one, with square
// and wide asked spans, at two latitudes.
const ProjectionCase kProjectionCases[] = {
    {"band at 30N, square span", kAt30, 121.48, {0.01, 0.01}, lark::Size(320, 240)},
    {"band at 60N, square span", kAt60, 10.75, {0.01, 0.01}, lark::Size(320, 240)},
    {"band at 30N, wide span", kAt30, 121.48, {0.004, 0.02}, lark::Size(320, 240)},
    {"tall map at 60N, square span", kAt60, 10.75, {0.01, 0.01}, lark::Size(200, 400)},
};

TEST(MapViewProjection, PinsLandWhereAMetreIsTheSamePointsBothWaysAndTheAskedSpanIsInside) {
    for (const ProjectionCase& c : kProjectionCases) {
        SCOPED_TRACE(c.name);
        MapView* map = MapView::create(lark::Rect(0, 0, c.frame.width, c.frame.height));
        ASSERT_NE(map, nullptr);
        map->retain();
        const MapCoordinate centre{c.ground.latitude, c.longitude};
        map->setRegion({centre, c.asked}, false);

        // Points per metre: the asked span's ground, fitted whole into the map.
        const double askedWidth = c.asked.longitudeDelta * c.ground.metresPerDegreeOfLongitude;
        const double askedHeight = c.asked.latitudeDelta * c.ground.metresPerDegreeOfLatitude;
        const double perMetre = std::min(c.frame.width / askedWidth, c.frame.height / askedHeight);

        // Pins at known distances from the centre, inside the asked span and
        // in the part the map shows beyond it.
        const double quarterHeight = askedHeight / 4, quarterWidth = askedWidth / 4;
        const double beyondEast = c.frame.width / perMetre / 2 * 0.95;
        const double beyondNorth = c.frame.height / perMetre / 2 * 0.95;
        const struct {
            double north, east;
        } places[] = {{0, 0},          {quarterHeight, 0}, {0, quarterWidth}, {-quarterHeight, -quarterWidth},
                      {0, beyondEast}, {-beyondNorth, 0}};
        std::vector<MapPointAnnotation*> pins;
        for (const auto& place : places) {
            SCOPED_TRACE(testing::Message() << place.north << " m north, " << place.east << " m east");
            const MapCoordinate at = offset(centre, c.ground, place.north, place.east);
            const lark::Vec2 p = map->convertCoordinate(at);
            EXPECT_NEAR(p.x, c.frame.width / 2 + place.east * perMetre, 0.01);
            EXPECT_NEAR(p.y, c.frame.height / 2 - place.north * perMetre, 0.01);
            const MapCoordinate back = map->convertPoint(p);
            EXPECT_NEAR(back.latitude, at.latitude, 1e-7);
            EXPECT_NEAR(back.longitude, at.longitude, 1e-7);

            MapPointAnnotation* pin = MapPointAnnotation::create();
            pin->setCoordinate(at);
            map->addAnnotation(pin);
            pins.push_back(pin);
            EXPECT_NE(map->viewForAnnotation(pin), nullptr) << "in sight, with a view";
        }

        // The asked span lies inside the map and fills it on one axis.
        const lark::Vec2 northWest = map->convertCoordinate(
            {centre.latitude + c.asked.latitudeDelta / 2, centre.longitude - c.asked.longitudeDelta / 2});
        const lark::Vec2 southEast = map->convertCoordinate(
            {centre.latitude - c.asked.latitudeDelta / 2, centre.longitude + c.asked.longitudeDelta / 2});
        EXPECT_GE(northWest.x, -1e-3);
        EXPECT_GE(northWest.y, -1e-3);
        EXPECT_LE(southEast.x, c.frame.width + 1e-3);
        EXPECT_LE(southEast.y, c.frame.height + 1e-3);
        const bool fillsWidth = std::abs(southEast.x - northWest.x - c.frame.width) < 1e-3;
        const bool fillsHeight = std::abs(southEast.y - northWest.y - c.frame.height) < 1e-3;
        EXPECT_TRUE(fillsWidth || fillsHeight)
            << northWest.x << "," << northWest.y << " to " << southEast.x << "," << southEast.y;
        // The region shown is the asked one widened, never cut.
        EXPECT_GE(map->getRegion().span.latitudeDelta, c.asked.latitudeDelta * (1 - 1e-12));
        EXPECT_GE(map->getRegion().span.longitudeDelta, c.asked.longitudeDelta * (1 - 1e-12));

        // A tap on a pin's head, where the projection puts it, selects that pin,
        // the one beyond the asked span too.
        for (size_t i : {size_t(2), size_t(4)}) {
            const lark::Vec2 head(
                float(c.frame.width / 2 + places[i].east * perMetre),
                float(c.frame.height / 2 - places[i].north * perMetre - MapView::kPinHeight));
            map->click(head);
            EXPECT_EQ(map->getSelectedAnnotation(), pins[i]) << "pin " << i;
        }
        map->release();
    }
}

// A drag moves the ground with the finger at the scale shown; going north and
// back keeps that scale (no creeping zoom) and the proportions at every centre.
TEST(MapViewProjection, PanningFollowsTheFingerAndKeepsTheScale) {
    MapView* map = MapView::create(lark::Rect(0, 0, 320, 240));
    ASSERT_NE(map, nullptr);
    map->retain();
    const MapCoordinate centre{kAt60.latitude, 10.75};
    map->setRegion({centre, {0.01, 0.01}}, false);

    // Past the click's slop the drag pans; from then on the ground under the
    // finger stays under it.
    ASSERT_TRUE(map->touchBegan(lark::Vec2(100, 60)));
    lark::Vec2 finger(100, 60 + MapView::kClickSlop + 1);
    map->touchMoved(finger);
    const MapCoordinate grabbed = map->convertPoint(finger);
    const MapRegion start = map->getRegion();
    for (int i = 0; i < 40; ++i) {
        finger = finger + lark::Vec2(3, 4);
        map->touchMoved(finger);
        const lark::Vec2 under = map->convertCoordinate(grabbed);
        ASSERT_NEAR(under.x, finger.x, 0.05) << "move " << i;
        ASSERT_NEAR(under.y, finger.y, 0.05) << "move " << i;
    }
    // The ground dragged 160 points down: the map looks further north, and a
    // metre is still the same points both ways there.
    const MapRegion moved = map->getRegion();
    EXPECT_NEAR(moved.span.latitudeDelta, start.span.latitudeDelta, 1e-15);
    EXPECT_NEAR(moved.center.latitude, start.center.latitude + 160.0 / 240 * start.span.latitudeDelta, 1e-9);
    const double pointsPerMetreNorth =
        240 / (moved.span.latitudeDelta * MapView::metresPerDegreeOfLatitude(moved.center.latitude));
    const double pointsPerMetreEast =
        320 / (moved.span.longitudeDelta * MapView::metresPerDegreeOfLongitude(moved.center.latitude));
    EXPECT_NEAR(pointsPerMetreEast / pointsPerMetreNorth, 1, 1e-9);

    // Back and forth many times: the same region as at the start.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 40; ++i) {
            finger = finger - lark::Vec2(3, 4);
            map->touchMoved(finger);
        }
        for (int i = 0; i < 40; ++i) {
            finger = finger + lark::Vec2(3, 4);
            map->touchMoved(finger);
        }
    }
    for (int i = 0; i < 40; ++i) {
        finger = finger - lark::Vec2(3, 4);
        map->touchMoved(finger);
    }
    map->touchEnded(finger);
    EXPECT_NEAR(map->getRegion().center.latitude, start.center.latitude, 1e-9);
    EXPECT_NEAR(map->getRegion().center.longitude, start.center.longitude, 1e-9);
    EXPECT_NEAR(map->getRegion().span.latitudeDelta, start.span.latitudeDelta, 1e-12);
    EXPECT_NEAR(map->getRegion().span.longitudeDelta, start.span.longitudeDelta, 1e-12);
    EXPECT_EQ(map->getSelectedAnnotation(), nullptr);
    map->release();
}

TEST(MapViewProjection, OddRegionsAreRefusedOrKeptFinite) {
    MapView* map = MapView::create(lark::Rect(0, 0, 320, 240));
    ASSERT_NE(map, nullptr);
    map->retain();
    map->setRegion({{30, 120}, {0.01, 0.01}}, false);
    const MapRegion kept = map->getRegion();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const MapRegion refused[] = {
        {{30, 120}, {0, 0.01}},   {{30, 120}, {0.01, -1}},    {{30, 120}, {nan, 0.01}},
        {{30, 120}, {0.01, inf}}, {{nan, 120}, {0.01, 0.01}}, {{30, inf}, {0.01, 0.01}},
    };
    for (const MapRegion& region : refused) {
        map->setRegion(region, false);
        EXPECT_EQ(map->getRegion().center.latitude, kept.center.latitude);
        EXPECT_EQ(map->getRegion().span.longitudeDelta, kept.span.longitudeDelta);
    }
    // At a pole a degree of longitude has no length: the map still shows a
    // finite region, whole.
    map->setRegion({{90, 0}, {0.01, 0.01}}, false);
    EXPECT_EQ(map->getRegion().span.latitudeDelta, 0.01);
    EXPECT_TRUE(std::isfinite(map->getRegion().span.longitudeDelta));
    EXPECT_GT(map->getRegion().span.longitudeDelta, 0.01);
    map->release();
}

// The views the delegate below makes, counted while they live; one of them
// may change the map as it goes back to the reuse queue.
class CountedView : public MapAnnotationView {
public:
    static CountedView* create() {
        return lark::makeRef(new (std::nothrow) CountedView(),
                             [](CountedView* view) { return view->initWithAnnotation(nullptr, "counted"); });
    }
    CountedView() { ++alive; }
    ~CountedView() override { --alive; }
    void prepareForReuse() override {
        MapAnnotationView::prepareForReuse();
        ++reused[this];
        if (onReuse) {
            const auto once = std::move(onReuse);
            onReuse = nullptr;
            once();
        }
    }
    static inline int alive = 0;
    static inline std::map<const MapAnnotationView*, int> reused;
    static inline std::function<void()> onReuse;
};

// A delegate whose first answer changes the map before it hands its view
// (a queued one when there is one).
class ChangingDelegate : public MapViewDelegate {
public:
    MapAnnotationView* viewForAnnotation(MapView* map, MapAnnotation* annotation) override {
        ++asks[annotation];
        if (change) {
            const auto once = std::move(change);
            change = nullptr;
            once(map);
        }
        if (MapAnnotationView* queued = map->dequeueReusableAnnotationView("counted")) {
            return queued;
        }
        return CountedView::create();
    }
    std::function<void(MapView*)> change;
    std::map<const MapAnnotation*, int> asks;
};

const MapRegion kHere{{31.235, 121.482}, {0.02, 0.02}};
const MapRegion kAway{{41.235, 121.482}, {0.02, 0.02}};

// A map of 320 x 240 over kAway with `count` annotations near kHere, held
// by the caller alone (the pool that made it is gone).
MapView* mapWithAnnotations(MapViewDelegate* delegate, int count) {
    MapView* map = nullptr;
    {
        lark::AutoreleasePool made("map");
        map = MapView::create(lark::Rect(0, 0, 320, 240));
        map->retain();
        map->setDelegate(delegate);
        map->setRegion(kAway, false);
        for (int i = 0; i < count; ++i) {
            MapPointAnnotation* annotation = MapPointAnnotation::create();
            annotation->setCoordinate({31.235 + i * 1e-4, 121.482});
            map->addAnnotation(annotation);
        }
    }
    return map;
}

// The delegate makes views while the map walks its annotations: whatever
// its first answer does to the map, each annotation coming into sight is
// asked for once, those in sight keep one view, and no view outlives the
// map.
TEST(MapViewCallOuts, ADelegateThatChangesTheMapWhileAskedIsAskedOnceAndLeaksNoView) {
    enum class Expect { AllInSight, NoneInSight, MapGone, Thrown };
    struct Case {
        const char* name;
        std::function<void(MapView*)> change;
        Expect expect;
    };
    const Case cases[] = {
        {"adds annotations",
         [](MapView* map) {
             for (int i = 0; i < 64; ++i) {
                 MapPointAnnotation* more = MapPointAnnotation::create();
                 more->setCoordinate({31.236 + i * 1e-5, 121.483});
                 map->addAnnotation(more);
             }
         },
         Expect::AllInSight},
        {"shows the same region again", [](MapView* map) { map->setRegion(kHere, false); },
         Expect::AllInSight},
        {"moves the map away", [](MapView* map) { map->setRegion(kAway, false); }, Expect::NoneInSight},
        {"lets go of the map", [](MapView* map) { map->release(); }, Expect::MapGone},
        {"throws", [](MapView*) { throw std::runtime_error("delegate"); }, Expect::Thrown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedView::alive = 0;
        {
            lark::AutoreleasePool pool("case");
            ChangingDelegate delegate;
            MapView* map = mapWithAnnotations(&delegate, 8);
            const lark::Vector<MapAnnotation*> first = map->getAnnotations();
            delegate.change = c.change;
            if (c.expect == Expect::Thrown) {
                EXPECT_THROW(map->setRegion(kHere, false), std::runtime_error);
                // The map is whole: shown again, it asks for what still has no view.
                map->setRegion(kAway, false);
                map->setRegion(kHere, false);
            } else {
                map->setRegion(kHere, false);
            }
            for (const auto& asked : delegate.asks) {
                EXPECT_LE(asked.second, c.expect == Expect::Thrown ? 2 : 1)
                    << "asked twice for one annotation";
            }
            if (c.expect != Expect::MapGone) {
                for (MapAnnotation* annotation : map->getAnnotations()) {
                    const bool shown = map->viewForAnnotation(annotation) != nullptr;
                    EXPECT_EQ(shown, c.expect != Expect::NoneInSight);
                    if (shown) {
                        EXPECT_EQ(map->viewForAnnotation(annotation)->getAnnotation(), annotation);
                    }
                }
                EXPECT_EQ(delegate.asks.size(),
                          c.expect == Expect::NoneInSight ? 1u : map->getAnnotations().size());
                map->release();
            }
        }
        EXPECT_EQ(CountedView::alive, 0) << "a view was kept by nobody";
    }
}

// A view that moves the map as it goes back to the reuse queue: the views
// the move sends back too go there once each.
TEST(MapViewCallOuts, AViewThatMovesTheMapAsItGoesForReuseGoesThereOnce) {
    CountedView::alive = 0;
    CountedView::reused.clear();
    {
        lark::AutoreleasePool pool("case");
        ChangingDelegate delegate;
        MapView* map = mapWithAnnotations(&delegate, 8);
        map->setRegion(kHere, false);
        ASSERT_EQ(CountedView::alive, 8);
        CountedView::onReuse = [map] { map->setRegion(kAway, false); };
        map->setRegion(kAway, false);
        EXPECT_EQ(CountedView::reused.size(), 8u);
        for (const auto& reused : CountedView::reused) {
            EXPECT_EQ(reused.second, 1) << "prepared for reuse twice";
        }
        for (MapAnnotation* annotation : map->getAnnotations()) {
            EXPECT_EQ(map->viewForAnnotation(annotation), nullptr);
        }
        // Back in sight, the annotations take the queued views again.
        map->setRegion(kHere, false);
        EXPECT_EQ(CountedView::alive, 8) << "the queued views are reused";
        map->release();
    }
    EXPECT_EQ(CountedView::alive, 0);
}

} // namespace
