// Where the command-line player shows its dialogs: on a display, or in the terminal.
#include <gtest/gtest.h>

#include "shell/player_startup.h"

namespace kavu {
namespace {

// Tables of platform, X display and Wayland display settings, checked against two decisions:
// whether the player talks in the terminal, and whether the desktop program lacks its window
// system. In both, an empty setting counts like an unset one, and a named platform looks at its
// own display, so xcb with just a Wayland display fails. With no platform named, either display
// will do.
TEST(PlayerStartup, TerminalWhenThereIsNoDisplayToShowDialogsOn) {
    const struct {
        const char *platform, *display, *wayland;
        bool terminal;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},      {"", "", "", true},
        {nullptr, ":0", nullptr, false},        {nullptr, nullptr, "wayland-0", false},
        {"offscreen", ":0", "wayland-0", true}, {"minimal", ":0", nullptr, true},
        {"xcb", nullptr, "wayland-0", true},    {"xcb", ":1", nullptr, false},
        {"wayland", ":0", nullptr, true},       {"wayland-egl", nullptr, "wayland-1", false},
        {"linuxfb", nullptr, nullptr, false},
    };
    // An unset value prints as a dash, because streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(playerUsesTerminal(c.platform, c.display, c.wayland), c.terminal)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
}

// Differs from the terminal table at offscreen: there the player uses the terminal even with
// displays set, while here nothing is missing. linuxfb gives false in both without a display.
TEST(PlayerStartup, TheDesktopProgramNeedsAWindowSystemThatIsThere) {
    const struct {
        const char *platform, *display, *wayland;
        bool missing;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},      {"", "", "", true},
        {nullptr, ":0", nullptr, false},        {nullptr, nullptr, "wayland-0", false},
        {"xcb", nullptr, "wayland-0", true},    {"xcb", ":1", nullptr, false},
        {"wayland", ":0", nullptr, true},       {"wayland-egl", nullptr, "wayland-1", false},
        {"offscreen", nullptr, nullptr, false},  // asked for by name: it needs no display
        {"linuxfb", nullptr, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowSystemMissing(c.platform, c.display, c.wayland), c.missing)
            << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
}

}  // namespace
}  // namespace kavu
