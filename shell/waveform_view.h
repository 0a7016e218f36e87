// The waveform of a wavesample: the min/max overview of each channel, the loop region
// shaded with its start and end marked. The overview is decoded on a thread of its
// own, so that a long sample never blocks the window; see OverviewJob for what that
// thread may touch.
#pragma once

#include <QMetaType>
#include <QWidget>
#include <atomic>
#include <memory>

#include "shell/details_logic.h"
#include "shell/waveform_overview.h"

class QThread;

namespace kavu {

// One decode for the overview thread. It holds copies only (the wavesample record),
// never a pointer into the window's store: the UI thread may load another file, edit or delete the record
// meanwhile. The decoder reads the source file through a handle of its own, its error text is thread-local,
// and its tables are constant; so the thread shares nothing with the UI thread but the abandoned flag, which
// is atomic.
struct OverviewJob {
    quint64 id = 0;
    Wavesample wave{};
    size_t columns = 0;
    std::shared_ptr<std::atomic<bool>> abandoned;
};

struct OverviewResult {
    quint64 id = 0;
    WaveformOverview overview;
};

// Lives on the overview thread; results go back through a queued signal.
class OverviewWorker : public QObject {
    Q_OBJECT
public slots:
    void run(const kavu::OverviewJob& job);
signals:
    void finished(const kavu::OverviewResult& result);
};

class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    // Starts the overview of a copy of wave; what was shown before is dropped.
    void showWave(const Wavesample& wave);
    void clear();

    // Columns the overview is computed at (folded onto the width when drawn).
    static constexpr size_t kOverviewColumns = 4096;

    bool pending() const { return pending_; }
    const WaveformOverview& overview() const { return overview_; }
    const LoopMarks& loop() const { return loop_; }
    // The x of a frame in the view, and the area the channels are drawn in.
    int xOfFrame(uint64_t frame) const;
    QRect lanes() const { return rect().adjusted(1, 1, -1, -1); }

    QSize sizeHint() const override { return {400, 160}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

signals:
    // The overview of the wavesample last shown has arrived (or its decode failed).
    void overviewReady();
    void requestDecode(const kavu::OverviewJob& job);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void take(const kavu::OverviewResult& result);
    void abandonCurrent();

    QThread* thread_;
    quint64 lastJob_ = 0;
    std::shared_ptr<std::atomic<bool>> abandoned_;
    bool pending_ = false;
    WaveformOverview overview_;
    LoopMarks loop_;
    uint64_t frames_ = 0;
};

}  // namespace kavu

Q_DECLARE_METATYPE(kavu::OverviewJob)
Q_DECLARE_METATYPE(kavu::OverviewResult)
