// Menus, context menu, command numbers and the mouse shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_logic.h"

namespace kavu {
namespace {

// Flattens a menu into strings, so that one comparison checks order, text and number together. An
// entry whose command is 0 counts as a separator and becomes "-"; "Exit" with command 106 becomes
// "Exit 106".
std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& e : entries)
        out.push_back(e.command ? e.text + " " + std::to_string(e.command) : "-");
    return out;
}

TEST(ShellCommands, MainMenu) {
    std::vector<MenuSpec> menus = mainMenu();
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(labels(menus[0].entries),
              (std::vector<std::string>{"Open New File... 101", "Convert files... 112", "-",
                                        "Save Item As... 102", "Run Audio Player 109",
                                        "Copy to Clipboard 110", "Item Properties... 105", "-", "Exit 106"}));
    EXPECT_EQ(menus[1].title, "&View");
    EXPECT_EQ(labels(menus[1].entries), (std::vector<std::string>{"Details Pane 111"}));
    EXPECT_TRUE(menus[1].entries[0].checkable);
    EXPECT_EQ(labels(menus[2].entries), (std::vector<std::string>{"Program... 107"}));
    EXPECT_EQ(labels(menus[3].entries), (std::vector<std::string>{"Help Topics 104", "-", "About KAVU 103"}));
    // Shortcuts are gathered across the menus in order, with the command number beside the keys,
    // so one that is moved, added or dropped changes the list.
    std::vector<std::string> shortcuts;
    for (const MenuSpec& m : menus)
        for (const MenuEntry& e : m.entries)
            if (!e.shortcut.empty()) shortcuts.push_back(e.shortcut + " " + std::to_string(e.command));
    EXPECT_EQ(shortcuts,
              (std::vector<std::string>{"Ctrl+O 101", "Ctrl+Shift+C 112", "Ctrl+S 102", "Ctrl+C 110",
                                        "Alt+Return 105", "Ctrl+Q 106", "F6 111", "F1 104"}));
}

TEST(ShellCommands, ContextMenu) {
    std::vector<MenuEntry> withItem = contextMenu(true);
    EXPECT_EQ(labels(withItem),
              (std::vector<std::string>{"Save As... 102", "Audio Player... 109", "Properties... 105", "-",
                                        "Open New File... 101", "-", "Help 104"}));
    // Two entries are marked as default: Save As at index 0 and Open New File at index 4, the same
    // commands a left double-click in the tree gives with and without a selection.
    EXPECT_TRUE(withItem[0].isDefault);
    EXPECT_TRUE(withItem[4].isDefault);
    EXPECT_FALSE(withItem[1].isDefault);
    EXPECT_EQ(labels(contextMenu(false)),
              (std::vector<std::string>{"Open New File... 101", "-", "Help 104"}));
}

TEST(ShellCommands, OnlyTheLow16BitsCount) {
    // 0x00010065 keeps only 0x0065, which is 101, the open command; the 1 in the upper half is
    // dropped. 102 already fits and passes through unchanged.
    EXPECT_EQ(commandNumber(0x00010065u), kCmdOpen);
    EXPECT_EQ(commandNumber(102), kCmdSave);
}

TEST(ShellCommands, MouseShortcuts) {
    using K = MouseEventKind;
    // The first four fields of a row are the inputs, the last three the expected answer. A right
    // press asks for the context menu inside or outside the tree, and its release is swallowed
    // without a command. A left double-click counts only inside the tree, where the selection
    // decides between saving and opening.
    const struct {
        K kind;
        bool enabled, insideTree, selected;
        bool swallow, menuPoint;
        int command;
    } cases[] = {
        {K::RightDown, true, false, false, true, true, kCmdContextMenu},
        {K::RightDown, true, true, true, true, true, kCmdContextMenu},
        {K::RightUp, true, true, true, true, false, kCmdNone},
        {K::RightDoubleClick, true, false, false, true, false, kCmdNone},
        {K::LeftDoubleClick, true, true, false, true, true, kCmdOpen},
        {K::LeftDoubleClick, true, true, true, true, true, kCmdSave},
        {K::LeftDoubleClick, true, false, true, false, false, kCmdNone},
        {K::Other, true, true, true, false, false, kCmdNone},
        // While a command runs nothing is taken.
        {K::RightDown, false, true, true, false, false, kCmdNone},
        {K::LeftDoubleClick, false, true, true, false, false, kCmdNone},
        {K::RightUp, false, true, true, false, false, kCmdNone},
    };
    for (const auto& c : cases) {
        MouseShortcut s = mouseShortcutFor(c.kind, c.enabled, c.insideTree, c.selected);
        EXPECT_EQ(s.swallow, c.swallow)
            << static_cast<int>(c.kind) << c.enabled << c.insideTree << c.selected;
        EXPECT_EQ(s.setMenuPoint, c.menuPoint) << static_cast<int>(c.kind);
        EXPECT_EQ(s.command, c.command) << static_cast<int>(c.kind);
    }
}

}  // namespace
}  // namespace kavu
