#include "shell/window_logic.h"

#include <algorithm>

namespace kavu {

namespace {

// A span of `size` placed at `pos` moved inside [start, start + room).
int keepInside(int pos, int size, int start, int room) {
    if (size >= room) return start;
    return std::clamp(pos, start, start + room - size);
}

}  // namespace

WindowRect startGeometry(const WindowRect& screen, const ProgramSettings& s, int instance) {
    bool remembered = s.wndWidth > 0 && s.wndHeight > 0;
    WindowRect frame;
    frame.width = remembered ? static_cast<int>(std::min<uint32_t>(s.wndWidth, 1u << 15)) : kFirstWindowWidth;
    frame.height =
        remembered ? static_cast<int>(std::min<uint32_t>(s.wndHeight, 1u << 15)) : kFirstWindowHeight;
    frame.width =
        std::clamp(frame.width, std::min(kSmallestWindowWidth, screen.width), std::max(screen.width, 1));
    frame.height =
        std::clamp(frame.height, std::min(kSmallestWindowHeight, screen.height), std::max(screen.height, 1));
    // Centred: the window system's own placement may put a second instance right on
    // top of the first, so the place is chosen here.
    frame.x = keepInside(screen.x + (screen.width - frame.width) / 2, frame.width, screen.x, screen.width);
    frame.y =
        keepInside(screen.y + (screen.height - frame.height) / 2, frame.height, screen.y, screen.height);

    // Further instances step down and right; past the screen's edge they start again
    // from its top left corner.
    int steps = std::max(instance, 0);
    int roomX = screen.x + screen.width - frame.width - frame.x;
    int roomY = screen.y + screen.height - frame.height - frame.y;
    int fits = std::min(roomX, roomY) / kCascadeStep;
    if (steps > 0 && steps <= fits) {
        frame.x += steps * kCascadeStep;
        frame.y += steps * kCascadeStep;
    } else if (steps > 0) {
        int span =
            std::max(std::min(screen.width - frame.width, screen.height - frame.height) / kCascadeStep, 0);
        int wrapped = (steps - fits - 1) % (span + 1);
        frame.x = screen.x + wrapped * kCascadeStep;
        frame.y = screen.y + wrapped * kCascadeStep;
    }
    return frame;
}

int paneWidthFor(const ProgramSettings& s, int windowWidth) {
    int wanted =
        s.paneWidth > 0 ? static_cast<int>(std::min<uint32_t>(s.paneWidth, 1u << 15)) : kFirstPaneWidth;
    int most = std::max(windowWidth - kSmallestTreeWidth, kSmallestPaneWidth);
    return std::clamp(wanted, kSmallestPaneWidth, most);
}

void rememberGeometry(ProgramSettings& s, int width, int height, int paneWidth, bool paneShown) {
    s.wndWidth = static_cast<uint32_t>(std::max(width, 0));
    s.wndHeight = static_cast<uint32_t>(std::max(height, 0));
    if (paneShown && paneWidth > 0) s.paneWidth = static_cast<uint32_t>(paneWidth);
    s.paneHidden = paneShown ? 0 : 1;
}

}  // namespace kavu
