/*
 * Describes the menus as plain data and decides what a mouse event does, without touching any
 * window. The caller builds the real menus from the entries, and carries out the returned
 * MouseShortcut by swallowing the event, noting the menu point and posting the command. An empty
 * entry keeps kCmdNone and stands for a separator.
 */
#include "shell/command_logic.h"

namespace kavu {

const char kTreeHintText[] = "Use right mouse button for context menu or left doubleclick for default action";

std::vector<MenuSpec> mainMenu() {
    return {
        {"&File",
         {{"Open New File...", kCmdOpen, "Ctrl+O"},
          {"Convert files...", kCmdConvertFiles, "Ctrl+Shift+C"},
          {},
          {"Save Item As...", kCmdSave, "Ctrl+S"},
          {"Run Audio Player", kCmdPlay, ""},
          {"Copy to Clipboard", kCmdCopy, "Ctrl+C"},
          {"Item Properties...", kCmdProperties, "Alt+Return"},
          {},
          {"Exit", kCmdExit, "Ctrl+Q"}}},
        {"&View", {{"Details Pane", kCmdDetailsPane, "F6", false, true}}},
        {"&Options", {{"Program...", kCmdOptions, ""}}},
        {"&Help", {{"Help Topics", kCmdHelpTopics, "F1"}, {}, {"About KAVU", kCmdAbout, ""}}},
    };
}

// Without a selected item the entries that act on one are left out, along with their separator.
std::vector<MenuEntry> contextMenu(bool itemSelected) {
    std::vector<MenuEntry> entries;
    if (itemSelected) {
        entries.push_back({"Save As...", kCmdSave, "", true});
        entries.push_back({"Audio Player...", kCmdPlay, ""});
        entries.push_back({"Properties...", kCmdProperties, ""});
        entries.push_back({});
    }
    entries.push_back({"Open New File...", kCmdOpen, "", true});
    entries.push_back({});
    entries.push_back({"Help", kCmdHelpTopics, ""});
    return entries;
}

MouseShortcut mouseShortcutFor(MouseEventKind kind, bool enabled, bool insideTree, bool itemSelected) {
    MouseShortcut result;
    // The default result lets the event through and posts nothing.
    if (!enabled) return result;
    switch (kind) {
        case MouseEventKind::RightDown:
            // The click does not select: the menu is for the item selected before.
            return {true, true, kCmdContextMenu};
        // The press has already asked for the menu, so the rest of the right click is swallowed
        // without a second command.
        case MouseEventKind::RightUp:
        case MouseEventKind::RightDoubleClick:
            return {true, false, kCmdNone};
        case MouseEventKind::LeftDoubleClick:
            // Outside the tree a double click keeps its usual meaning.
            if (!insideTree) return result;
            return {true, true, itemSelected ? kCmdSave : kCmdOpen};
        case MouseEventKind::Other:
            break;
    }
    return result;
}

}  // namespace kavu
