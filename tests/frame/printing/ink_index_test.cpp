// The index of what a page holds: never "bare paper" where ink lies, whatever buckets the boxes fall in.
#include "frame/printing/ink_index.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

InkIndex a4() {
    InkIndex ink;
    ink.reset(210, 297);
    ink.clear();
    return ink;
}

} // namespace

TEST(InkIndex, InkIsFoundInEveryBucketItCovers) {
    struct Case {
        const char* name;
        RectMm ink, white;
        bool overlaps;
    } cases[] = {
        {"the space after a bar, touching it", {20, 15, 20.325f, 25}, {20.325f, 15, 20.65f, 25}, false},
        {"the space before a bar, touching it", {20.325f, 15, 20.65f, 25}, {20, 15, 20.325f, 25}, false},
        {"a sliver over a bar", {20, 15, 20.975f, 25}, {20, 15, 20.025f, 25}, true},
        {"a bar across a bucket edge, white on its right part",
         {3.9f, 0, 4.1f, 10},
         {4.05f, 5, 4.2f, 6},
         true},
        {"a bar across a bucket edge, white on its left part",
         {3.9f, 0, 4.1f, 10},
         {3.8f, 9, 3.95f, 11},
         true},
        {"a bar down across bucket edges, white on its foot", {10, 5, 10.5f, 30}, {10.25f, 29, 11, 31}, true},
        {"below a text's cells", {10, 30, 40, 33.5f}, {12, 33.5f, 13, 40}, false},
        {"a corner of a text's cells", {10, 30, 40, 33.5f}, {39.9f, 33.4f, 45, 40}, true},
        {"a box from far left of the page to far beyond it",
         {-1e30f, 100, 3e38f, 101},
         {150, 100.5f, 151, 102},
         true},
        {"an endless box",
         {-std::numeric_limits<float>::infinity(), 50, std::numeric_limits<float>::infinity(), 51},
         {205, 50.5f, 209, 52},
         true},
        {"ink past the page's corner, white on the page's edge",
         {200, 290, 400, 400},
         {209, 296, 210, 297},
         true},
        {"white beyond the page, ink on it", {0, 0, 1, 1}, {300, 300, 301, 301}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InkIndex ink = a4();
        EXPECT_FALSE(ink.overlaps(c.white));
        ink.add(c.ink);
        EXPECT_EQ(ink.overlaps(c.white), c.overlaps);
        ink.clear();
        EXPECT_FALSE(ink.overlaps(c.white));
    }
}

TEST(InkIndex, AFullBucketCountsAsInkWithinWhatItHolds) {
    InkIndex ink = a4();
    // Thirty bars of 0.05 mm every 0.1 mm within one 4 mm bucket: more than a bucket keeps one by one.
    for (int k = 0; k < 30; ++k)
        ink.add({float(40.5 + 0.1 * k), 41, float(40.55 + 0.1 * k), 42});
    // Between two bars: covered, as far as the index knows; beside all of them, in the same bucket: bare.
    EXPECT_TRUE(ink.overlaps({40.56f, 41.2f, 40.59f, 41.8f}));
    EXPECT_FALSE(ink.overlaps({40.1f, 41, 40.4f, 42}));
    EXPECT_FALSE(ink.overlaps({40.5f, 42.5f, 43.5f, 43.5f}));
}
