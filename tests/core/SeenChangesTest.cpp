#include "core/SeenChanges.h"

#include "core/Director.h"
#include "scene/Scene.h"
#include "support/DirectorHarness.h"

#include <gtest/gtest.h>

namespace {

using lark::SeenChanges;
using lark::test::DirectorHarness;

// A change shows in the next frame drawn: input given until then was meant
// for what was shown before it; input given after that frame, or marked by
// the platform as given later, acts. A part's change counts for the part
// only; the whole screen's counts for every part.
TEST(SeenChanges, InputActsOnlyOnWhatWasShownWhenItWasGiven) {
    DirectorHarness harness;
    harness.director()->runWithScene(lark::Scene::create());
    harness.frame();
    harness.frame();

    const uint32_t before = SeenChanges::inputMark();
    EXPECT_EQ(before, harness.director()->getTotalFrames()) << "input given now, between frames";
    EXPECT_TRUE(SeenChanges::unchangedSince(before));
    SeenChanges::note();
    EXPECT_FALSE(SeenChanges::unchangedSince(before)) << "given before the change showed";
    EXPECT_FALSE(SeenChanges::unchangedSince(SeenChanges::inputMark())) << "given in the same frame";
    harness.frame();
    const uint32_t after = SeenChanges::inputMark();
    EXPECT_TRUE(SeenChanges::unchangedSince(after)) << "given once the change showed";
    EXPECT_FALSE(SeenChanges::unchangedSince(before));

    // The platform's marks: routed input tells the frame it was given in,
    // scopes nest and each gives back the one outside it.
    {
        SeenChanges::InputScope routed(before);
        EXPECT_EQ(SeenChanges::inputMark(), before);
        EXPECT_FALSE(SeenChanges::unchangedSince(SeenChanges::inputMark()));
        {
            SeenChanges::InputScope inner(after);
            EXPECT_TRUE(SeenChanges::unchangedSince(SeenChanges::inputMark()));
            inner.setFrame(before);
            EXPECT_EQ(SeenChanges::inputMark(), before);
        }
        EXPECT_EQ(SeenChanges::inputMark(), before);
    }
    EXPECT_EQ(SeenChanges::inputMark(), harness.director()->getTotalFrames());

    // A part.
    SeenChanges::Part rows;
    SeenChanges::Part slides;
    EXPECT_TRUE(rows.unchangedSince(after));
    const uint64_t counted = SeenChanges::count();
    rows.note();
    EXPECT_EQ(SeenChanges::count(), counted + 1);
    EXPECT_FALSE(rows.unchangedSince(after));
    EXPECT_TRUE(slides.unchangedSince(after));
    EXPECT_TRUE(SeenChanges::unchangedSince(after)) << "the rest of the screen takes its input";
    harness.frame();
    const uint32_t later = SeenChanges::inputMark();
    EXPECT_TRUE(rows.unchangedSince(later));
    SeenChanges::note();
    EXPECT_FALSE(slides.unchangedSince(later)) << "a change of the whole screen is every part's";
}

// Changes are known by the director they were made under: a new director's
// frames start again, and what the last one noted is not its own.
TEST(SeenChanges, ANewDirectorStartsWithNothingChanged) {
    {
        DirectorHarness harness;
        harness.director()->runWithScene(lark::Scene::create());
        for (int i = 0; i < 5; ++i) {
            harness.frame();
        }
        SeenChanges::note();
        EXPECT_FALSE(SeenChanges::unchangedSince(SeenChanges::inputMark()));
    }
    DirectorHarness harness;
    harness.director()->runWithScene(lark::Scene::create());
    harness.frame();
    EXPECT_TRUE(SeenChanges::unchangedSince(SeenChanges::inputMark()));
}

} // namespace
