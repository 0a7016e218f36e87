/*
 * Draws a keyboard of 128 keys under one bar for each split, and turns clicks on either into
 * splitClicked. setSplits copies the splits and gives each a lane, so splits_ and lanes_ run in
 * parallel and must change together. Painting and clicking both take their geometry from keyRect
 * and rangeRect, which keeps a click in step with what is drawn.
 */
#include "shell/keyboard_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace kavu {

namespace {

constexpr int kKeys = 128;
constexpr int kLaneHeight = 12;
constexpr int kLaneGap = 2;

bool isBlack(int key) {
    int n = key % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

// White keys before key (its index among the white keys when it is white).
int whitesBefore(int key) {
    int count = 0;
    for (int k = 0; k < key; ++k) count += isBlack(k) ? 0 : 1;
    return count;
}

// Ten full octaves give 70 white keys and keys 120 to 127 five more, so this is 75.
const int kWhiteKeys = whitesBefore(kKeys);

}  // namespace

KeyboardView::KeyboardView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(90);
}

// Indices 0, 1 and 2 give the hues 200, 337 and 114, the last after wrapping at 360.
QColor KeyboardView::splitColour(int index) {
    // Hues far apart for neighbouring splits.
    return QColor::fromHsv((index * 137 + 200) % 360, 170, 235);
}

void KeyboardView::setSplits(const std::vector<SplitRow>& splits) {
    splits_ = splits;
    // Each split takes the first row where it overlaps no split placed before.
    lanes_.assign(splits_.size(), 0);
    std::vector<std::vector<std::pair<int, int>>> taken;
    // Ranges 0-40, 30-60 and 41-80 get lanes 0, 1 and 0: the second overlaps the first, the third
    // fits behind it. Both ends are inclusive, so ranges that share a single key overlap.
    for (size_t i = 0; i < splits_.size(); ++i) {
        int low = std::min(splits_[i].low, splits_[i].high), high = std::max(splits_[i].low, splits_[i].high);
        size_t lane = 0;
        for (; lane < taken.size(); ++lane) {
            bool free = std::none_of(taken[lane].begin(), taken[lane].end(),
                                     [&](const auto& r) { return low <= r.second && r.first <= high; });
            if (free) break;
        }
        if (lane == taken.size()) taken.emplace_back();
        taken[lane].emplace_back(low, high);
        lanes_[i] = static_cast<int>(lane);
    }
    laneCount_ = static_cast<int>(taken.size());
    setMinimumHeight(60 + std::max(laneCount_, 1) * (kLaneHeight + kLaneGap));
    updateGeometry();
    update();
}

// Where splits overlap, the first in the list wins. Key colours and key clicks both use this, so a
// click picks the split whose colour the key shows.
int KeyboardView::splitAtKey(int key) const {
    for (size_t i = 0; i < splits_.size(); ++i)
        if (key >= std::min(splits_[i].low, splits_[i].high) &&
            key <= std::max(splits_[i].low, splits_[i].high))
            return static_cast<int>(i);
    return -1;
}

// Uses the same lane step as rangeRect, so the keys start below the last bar: two lanes give 2 +
// 28 + 2 = 32. Room for one lane stays when there are no splits.
int KeyboardView::keysTop() const { return 2 + std::max(laneCount_, 1) * (kLaneHeight + kLaneGap) + 2; }

double KeyboardView::whiteWidth() const { return (width() - 1) / static_cast<double>(kWhiteKeys); }

QRect KeyboardView::keyRect(int key) const {
    double w = whiteWidth();
    int top = keysTop();
    int bottom = height() - 2;
    if (!isBlack(key)) {
        // Each edge is computed from the fractional width and then cut to a whole pixel, so
        // rounding does not add up across the keys. The right edge of a white key is the left edge
        // of the next.
        int x0 = static_cast<int>(whitesBefore(key) * w);
        int x1 = static_cast<int>((whitesBefore(key) + 1) * w);
        return QRect(QPoint(x0, top), QPoint(x1, bottom));
    }
    // A black key straddles the line between the white keys beside it.
    double centre = whitesBefore(key) * w;
    // With a white width of 10, key 1 has its centre at 10 and half is 3, so it spans 7 to 13. At
    // least 1 is kept for very narrow views.
    int half = std::max(1, static_cast<int>(w * 0.32));
    int blackBottom = top + (bottom - top) * 6 / 10;
    return QRect(QPoint(static_cast<int>(centre) - half, top),
                 QPoint(static_cast<int>(centre) + half, blackBottom));
}

QRect KeyboardView::rangeRect(int index) const {
    if (index < 0 || index >= static_cast<int>(splits_.size())) return {};
    const SplitRow& s = splits_[static_cast<size_t>(index)];
    // Keeps the bar on the keyboard when a split reaches beyond keys 0 to 127.
    int low = std::clamp(std::min(s.low, s.high), 0, kKeys - 1);
    int high = std::clamp(std::max(s.low, s.high), 0, kKeys - 1);
    int top = 2 + lanes_[static_cast<size_t>(index)] * (kLaneHeight + kLaneGap);
    return QRect(QPoint(keyRect(low).left(), top), QPoint(keyRect(high).right(), top + kLaneHeight - 1));
}

void KeyboardView::drawKeys(QPainter& p) const {
    // White keys are painted in the first pass and black ones in the second, since the black ones
    // lie over their neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        for (int key = 0; key < kKeys; ++key) {
            if (isBlack(key) != (pass == 1)) continue;
            QRect r = keyRect(key);
            int split = splitAtKey(key);
            QColor fill = isBlack(key) ? QColor(30, 30, 30) : QColor(250, 250, 250);
            if (split >= 0) {
                QColor c = splitColour(split);
                fill = isBlack(key) ? c.darker(220) : c.lighter(115);
            }
            p.fillRect(r, fill);
            p.setPen(QColor(90, 90, 90));
            p.drawRect(r);
        }
    }
    // The roots: a dot on the key, in the split's colour with a dark ring.
    for (size_t i = 0; i < splits_.size(); ++i) {
        int root = splits_[i].root;
        if (root < 0 || root >= kKeys) continue;
        QRect r = keyRect(root);
        int d = std::max(4, std::min(r.width() - 2, 10));
        QRect dot(r.center().x() - d / 2, r.bottom() - d - 3, d, d);
        p.setBrush(splitColour(static_cast<int>(i)).darker(150));
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(dot);
        p.setBrush(Qt::NoBrush);
    }
}

void KeyboardView::drawRanges(QPainter& p) const {
    for (size_t i = 0; i < splits_.size(); ++i) {
        QRect r = rangeRect(static_cast<int>(i));
        p.fillRect(r, splitColour(static_cast<int>(i)));
        p.setPen(splitColour(static_cast<int>(i)).darker(160));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and bottom,
        // so it is shrunk to keep the outline on the bar.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void KeyboardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    drawRanges(p);
    drawKeys(p);
}

void KeyboardView::mousePressEvent(QMouseEvent* event) {
    QPoint at = event->position().toPoint();
    // Each bar has its own place, so a split whose keys are covered by an earlier one can still be
    // chosen here.
    for (size_t i = 0; i < splits_.size(); ++i) {
        if (rangeRect(static_cast<int>(i)).contains(at)) {
            emit splitClicked(static_cast<int>(i));
            return;
        }
    }
    // Black keys first: they lie over the white ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (int key = 0; key < kKeys; ++key) {
            if (isBlack(key) != (pass == 0) || !keyRect(key).contains(at)) continue;
            int split = splitAtKey(key);
            if (split >= 0) emit splitClicked(split);
            // A click on a key without a split ends here too, with no signal and without reaching
            // the base class.
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

}  // namespace kavu
