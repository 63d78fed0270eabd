// Placing a dialog on the mouse pointer: centred where there is room, pushed
// back onto the screen near its edges.

#include "processing/dialogs/DialogPlacement.h"

#include <gtest/gtest.h>

namespace lumara {
namespace {

// One placement: the pointer, the dialog's size, the screen's rectangle and the top-left corner
// the dialog should get.
struct PlacementCase {
    const char* name;
    QPoint pointer;
    QSize size;
    QRect screen;
    QPoint expectedTopLeft;
};

// Centred means the pointer minus half the size: (500 − 100, 400 − 50) = (400, 350). For 201 × 101
// the halves are 100 and 50, so the corner is the same. Near an edge the box is pushed back: x
// 1915 − 100 would end at 2014, so x becomes 1920 − 200 = 1720. A screen starting at y 32 lifts 30
// − 50 = −20 up to 32.
const PlacementCase kCases[] = {
    {"centred", {500, 400}, {200, 100}, {0, 0, 1920, 1080}, {400, 350}},
    {"odd size rounds towards the pointer", {500, 400}, {201, 101}, {0, 0, 1920, 1080}, {400, 350}},
    {"top-left corner", {10, 5}, {200, 100}, {0, 0, 1920, 1080}, {0, 0}},
    {"bottom-right corner", {1915, 1075}, {200, 100}, {0, 0, 1920, 1080}, {1720, 980}},
    {"on the last pixel", {1919, 1079}, {200, 100}, {0, 0, 1920, 1080}, {1720, 980}},
    {"right edge only", {1900, 500}, {200, 100}, {0, 0, 1920, 1080}, {1720, 450}},
    {"bottom edge only", {800, 1070}, {200, 100}, {0, 0, 1920, 1080}, {700, 980}},
    {"second screen, its left edge", {1925, 300}, {200, 100}, {1920, 0, 1280, 1024}, {1920, 250}},
    {"second screen, bottom-right", {3190, 1020}, {200, 100}, {1920, 0, 1280, 1024}, {3000, 924}},
    {"screen below a panel", {100, 30}, {200, 100}, {0, 32, 1920, 1048}, {0, 32}},
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, TopLeft) {
    const PlacementCase& c = GetParam();
    const QRect r = PlaceCentredOnPointer(c.pointer, c.size, c.screen);
    EXPECT_EQ(r.topLeft(), c.expectedTopLeft);
    // Placement moves the dialog but never changes its size.
    EXPECT_EQ(r.size(), c.size);
}

TEST_P(PlacementTest, StaysOnTheScreen) {
    const PlacementCase& c = GetParam();
    // QRect::contains with a rectangle holds only when the whole dialog lies inside the screen.
    EXPECT_TRUE(c.screen.contains(PlaceCentredOnPointer(c.pointer, c.size, c.screen)));
}
// Case names become test names, and gtest accepts only letters, digits and underscores in them, so
// every other character turns into '_'.
INSTANTIATE_TEST_SUITE_P(Cases, PlacementTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A window larger than the screen keeps its right and bottom edges on the
// screen's: the buttons sit there.
TEST(Placement, LargerThanTheScreenEndsAtItsRightAndBottom) {
    const QRect screen(0, 0, 640, 480);
    // 800 × 700 cannot fit on 640 × 480. Lining up the right and bottom edges gives x = 640 − 800
    // = −160 and y = 480 − 700 = −220.
    const QRect r = PlaceCentredOnPointer({50, 50}, {800, 700}, screen);
    EXPECT_EQ(r.topLeft(), QPoint(-160, -220));
    EXPECT_EQ(r.right(), screen.right());
    EXPECT_EQ(r.bottom(), screen.bottom());
}

TEST(Placement, BottomRightEdgesLieOnTheScreenEdges) {
    const QRect screen(0, 0, 1024, 768);
    // A corner of 1020 − 150 = 870 would end at 1169, past 1023, so x becomes 1024 − 300 = 724.
    // QRect::right() is x + width − 1, which is why it equals the screen's right().
    const QRect r = PlaceCentredOnPointer({1020, 765}, {300, 180}, screen);
    EXPECT_EQ(r.right(), screen.right());
    EXPECT_EQ(r.bottom(), screen.bottom());
}

} // namespace
} // namespace lumara
