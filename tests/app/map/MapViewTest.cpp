// Our map component on its own: the work of adding annotations, and which of
// them get views.
#include "map/MapView.h"
#include "map/MapPointAnnotation.h"

#include <gtest/gtest.h>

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

} // namespace
