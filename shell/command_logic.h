// Command numbers, the menus and the context menu, and what the mouse shortcuts do.
#pragma once

#include <string>
#include <vector>

namespace kavu {

enum Command {
    kCmdNone = 0,  // a separator in a menu
    kCmdOpen = 101,
    kCmdSave = 102,
    kCmdAbout = 103,
    kCmdHelpTopics = 104,
    kCmdProperties = 105,
    kCmdExit = 106,
    kCmdOptions = 107,
    kCmdContextMenu = 108,
    kCmdPlay = 109,
    kCmdCopy = 110,
    kCmdDetailsPane = 111,  // View menu: shows or hides the details pane
    kCmdConvertFiles = 112,
};

struct MenuEntry {
    std::string text;
    int command = kCmdNone;
    std::string shortcut;  // in the platform's portable key text, e.g. "Ctrl+O"
    bool isDefault = false;
    bool checkable = false;  // an on/off entry (the View menu's)
};

struct MenuSpec {
    std::string title;
    std::vector<MenuEntry> entries;
};

std::vector<MenuSpec> mainMenu();
std::vector<MenuEntry> contextMenu(bool itemSelected);

// Only the low 16 bits of a command number count.
inline int commandNumber(unsigned value) { return static_cast<int>(value & 0xFFFF); }

extern const char kTreeHintText[];
constexpr int kTreeHintDelayMs = 1800;

// The mouse shortcuts: what happens to one mouse event seen anywhere in the program.
enum class MouseEventKind { RightDown, RightUp, RightDoubleClick, LeftDoubleClick, Other };
struct MouseShortcut {
    bool swallow = false;
    bool setMenuPoint = false;
    int command = kCmdNone;  // posted to the main window
};
MouseShortcut mouseShortcutFor(MouseEventKind kind, bool enabled, bool insideTree, bool itemSelected);

}  // namespace kavu
