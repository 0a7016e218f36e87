// An instrument's key splits on a piano keyboard from key 0 to 127: each split's
// range as a bar of its own colour above the keys, the keys it covers tinted with
// that colour and its root key marked. A click on a bar or a key chooses the split.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

#include "shell/details_logic.h"

namespace kavu {

class KeyboardView : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardView(QWidget* parent = nullptr);

    void setSplits(const std::vector<SplitRow>& splits);
    const std::vector<SplitRow>& splits() const { return splits_; }

    // The colour of split i, the same in the split list.
    static QColor splitColour(int index);
    // The first split whose range holds key; -1 for none.
    int splitAtKey(int key) const;
    // Where a key is drawn; black keys lie over the white ones.
    QRect keyRect(int key) const;
    // The bar of split i above the keys.
    QRect rangeRect(int index) const;

    QSize sizeHint() const override { return {600, 110}; }
    QSize minimumSizeHint() const override { return {300, 90}; }

signals:
    void splitClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int keysTop() const;
    double whiteWidth() const;
    void drawKeys(QPainter& p) const;
    void drawRanges(QPainter& p) const;

    std::vector<SplitRow> splits_;
    std::vector<int> lanes_;  // the bar row of each split: overlapping splits get rows of their own
    int laneCount_ = 0;
};

}  // namespace kavu
