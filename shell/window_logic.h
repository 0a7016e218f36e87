// Where the main window opens and how it divides between the tree and the details
// pane: a first size that shows both, the size remembered afterwards, and further
// instances cascaded from the first instead of on top of it.
#pragma once

#include "shell/settings.h"

namespace kavu {

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

constexpr int kFirstWindowWidth = 960;
constexpr int kFirstWindowHeight = 640;
constexpr int kSmallestWindowWidth = 360;
constexpr int kSmallestWindowHeight = 260;
// How far each further instance opens from the one before it.
constexpr int kCascadeStep = 32;
constexpr int kFirstPaneWidth = 440;
constexpr int kSmallestPaneWidth = 200;
constexpr int kSmallestTreeWidth = 160;

// The frame of an instance's window on a screen whose free area is `screen`: the
// remembered size (the first size when none is remembered) centred, moved by
// `instance` cascade steps, all of it kept on the screen. Instance 0 is the first
// window running.
WindowRect startGeometry(const WindowRect& screen, const ProgramSettings& settings, int instance);

// The details pane's width in a window of windowWidth: the remembered one, or the
// first width, leaving the tree its smallest width.
int paneWidthFor(const ProgramSettings& settings, int windowWidth);

// What the window remembers when it closes: its size, the pane's width while it is
// shown, and whether it is.
void rememberGeometry(ProgramSettings& settings, int width, int height, int paneWidth, bool paneShown);

}  // namespace kavu
