// Where the main window opens: the first size on screens large and small, the
// remembered size, further instances cascaded and kept on the screen, the pane width.
#include <gtest/gtest.h>

#include "shell/window_logic.h"

namespace kavu {
namespace {

TEST(WindowPlacement, FirstSizeShowsTreeAndPaneWhereThereIsRoom) {
    ProgramSettings fresh;
    const struct {
        WindowRect screen;
        WindowRect expected;
    } cases[] = {
        {{0, 0, 1920, 1050}, {480, 205, 960, 640}},      // centred on a large screen
        {{0, 28, 1280, 740}, {160, 78, 960, 640}},       // below a top panel
        {{0, 0, 1024, 600}, {32, 0, 960, 600}},          // the height held to the screen
        {{0, 0, 800, 480}, {0, 0, 800, 480}},            // a small screen: all of it
        {{1920, 0, 1280, 1024}, {2080, 192, 960, 640}},  // a second monitor
    };
    for (const auto& c : cases) {
        WindowRect frame = startGeometry(c.screen, fresh, 0);
        EXPECT_EQ(frame, c.expected) << c.screen.width << "x" << c.screen.height;
    }
    WindowRect large = startGeometry({0, 0, 1920, 1050}, fresh, 0);
    EXPECT_GE(large.width, 900);
    EXPECT_GE(large.height, 600);
}

TEST(WindowPlacement, TheRememberedSizeComesBackWithinTheScreen) {
    ProgramSettings s;
    s.wndWidth = 1200;
    s.wndHeight = 800;
    EXPECT_EQ(startGeometry({0, 0, 1920, 1050}, s, 0), (WindowRect{360, 125, 1200, 800}));
    EXPECT_EQ(startGeometry({0, 0, 1024, 700}, s, 0), (WindowRect{0, 0, 1024, 700}));
    s.wndWidth = 10;  // too small to use: the smallest window
    s.wndHeight = 10;
    WindowRect tiny = startGeometry({0, 0, 1920, 1050}, s, 0);
    EXPECT_EQ(tiny.width, kSmallestWindowWidth);
    EXPECT_EQ(tiny.height, kSmallestWindowHeight);
    s.wndWidth = 0xFFFFFFFFu;  // a damaged settings file
    s.wndHeight = 700;
    EXPECT_EQ(startGeometry({0, 0, 1920, 1050}, s, 0).width, 1920);
}

TEST(WindowPlacement, FurtherInstancesCascadeAndStayOnTheScreen) {
    ProgramSettings fresh;
    WindowRect screen{0, 0, 1920, 1050};
    WindowRect first = startGeometry(screen, fresh, 0);
    for (int n = 1; n < 40; ++n) {
        WindowRect next = startGeometry(screen, fresh, n);
        EXPECT_FALSE(next.x == first.x && next.y == first.y) << n;
        EXPECT_EQ(next.width, first.width);
        EXPECT_GE(next.x, screen.x) << n;
        EXPECT_GE(next.y, screen.y) << n;
        EXPECT_LE(next.x + next.width, screen.x + screen.width) << n;
        EXPECT_LE(next.y + next.height, screen.y + screen.height) << n;
    }
    EXPECT_EQ(startGeometry(screen, fresh, 1), (WindowRect{512, 237, 960, 640}));
    EXPECT_EQ(startGeometry(screen, fresh, 2), (WindowRect{544, 269, 960, 640}));
    // A window as large as the screen has nowhere to go.
    EXPECT_EQ(startGeometry({0, 0, 800, 480}, fresh, 3), (WindowRect{0, 0, 800, 480}));
}

TEST(WindowPlacement, PaneWidthAndWhatIsRemembered) {
    ProgramSettings s;
    EXPECT_EQ(paneWidthFor(s, 960), kFirstPaneWidth);
    EXPECT_EQ(paneWidthFor(s, 500), 500 - kSmallestTreeWidth);
    s.paneWidth = 50;
    EXPECT_EQ(paneWidthFor(s, 960), kSmallestPaneWidth);
    s.paneWidth = 700;
    EXPECT_EQ(paneWidthFor(s, 960), 700);

    rememberGeometry(s, 1100, 720, 520, true);
    EXPECT_EQ(s.wndWidth, 1100u);
    EXPECT_EQ(s.wndHeight, 720u);
    EXPECT_EQ(s.paneWidth, 520u);
    EXPECT_EQ(s.paneHidden, 0u);
    // A hidden pane keeps the width it had when shown.
    rememberGeometry(s, 1000, 700, 0, false);
    EXPECT_EQ(s.paneWidth, 520u);
    EXPECT_EQ(s.paneHidden, 1u);
}

}  // namespace
}  // namespace kavu
