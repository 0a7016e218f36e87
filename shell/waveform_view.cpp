/*
 * Shows a wavesample's peaks and loop while the decoding runs on a worker thread. showWave queues
 * a job to OverviewWorker::run, whose result comes back queued to take, and paintEvent draws
 * whatever state is there at the time. Two things retire an old job: its shared flag makes the
 * worker skip the remaining work, and its id, compared with lastJob_, keeps a late result off the
 * screen.
 */
#include "shell/waveform_view.h"

#include <QPainter>
#include <QThread>

namespace kavu {

void OverviewWorker::run(const OverviewJob& job) {
    // A job that a newer one replaced before it started is not decoded at all.
    if (job.abandoned && job.abandoned->load()) return;
    OverviewResult result;
    result.id = job.id;
    // The job's shared pointer keeps the flag alive during the decode, even after the view has let
    // go of its own.
    result.overview = decodeOverview(job.wave, job.columns, job.abandoned.get());
    emit finished(result);
}

WaveformView::WaveformView(QWidget* parent) : QWidget(parent), thread_(new QThread(this)) {
    // Queued connections copy their arguments into events, which needs both types registered
    // before the first emit.
    qRegisterMetaType<OverviewJob>();
    qRegisterMetaType<OverviewResult>();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Created without a parent, since an object with one can't move to another thread; the
    // thread's finished signal deletes it instead.
    auto* worker = new OverviewWorker;
    worker->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &WaveformView::requestDecode, worker, &OverviewWorker::run, Qt::QueuedConnection);
    connect(worker, &OverviewWorker::finished, this, &WaveformView::take, Qt::QueuedConnection);
    thread_->setObjectName("waveform overview");
    thread_->start(QThread::LowPriority);
}

WaveformView::~WaveformView() {
    // Abandoning first shortens the wait below, as the running job skips its remaining PCM. The
    // wait is needed because a QThread must not be destroyed while it runs.
    abandonCurrent();
    thread_->quit();
    thread_->wait();
}

void WaveformView::abandonCurrent() {
    if (abandoned_) abandoned_->store(true);
    abandoned_.reset();
}

void WaveformView::showWave(const Wavesample& wave) {
    abandonCurrent();
    OverviewJob job;
    // The new id makes a result already queued for the previous wavesample fail the test in take.
    job.id = ++lastJob_;
    job.wave = wave;
    job.columns = kOverviewColumns;
    job.abandoned = std::make_shared<std::atomic<bool>>(false);
    abandoned_ = job.abandoned;
    overview_ = {};
    // Loop and length come from the record itself, so the loop region can be drawn before the
    // peaks arrive.
    loop_ = loopMarksOf(wave);
    frames_ = wave.length;
    pending_ = true;
    emit requestDecode(job);
    update();
}

void WaveformView::clear() {
    abandonCurrent();
    // No job gets this id: if job 5 was running, lastJob_ becomes 6 and the result of 5 is
    // dropped.
    ++lastJob_;
    overview_ = {};
    loop_ = {};
    frames_ = 0;
    pending_ = false;
    update();
}

void WaveformView::take(const OverviewResult& result) {
    if (result.id != lastJob_) return;  // for a wavesample no longer shown
    overview_ = result.overview;
    // The state is complete before overviewReady goes out, so its receivers see pending() false
    // and the new overview.
    pending_ = false;
    abandoned_.reset();
    update();
    emit overviewReady();
}

int WaveformView::xOfFrame(uint64_t frame) const {
    QRect area = lanes();
    if (frames_ == 0) return area.left();
    // Multiplied in 64 bits before dividing: with left 1, width 398 and 1000 frames, frame 500
    // lands on 1 + 199 = 200. A frame equal to frames_ gives the x just past the area.
    return area.left() + static_cast<int>(frame * static_cast<uint64_t>(area.width()) / frames_);
}

namespace {

const QColor kBackground(0x1c, 0x24, 0x2c);
const QColor kWave(0x5e, 0xd0, 0xc8);
const QColor kCentre(0x3a, 0x48, 0x55);
const QColor kLoopShade(0xf0, 0xb0, 0x40, 60);
const QColor kLoopMark(0xf0, 0xb0, 0x40);
const QColor kText(0xc8, 0xd0, 0xd8);

void drawChannel(QPainter& p, const std::vector<PeakColumn>& columns, const QRect& lane) {
    std::vector<PeakColumn> folded = foldColumns(columns, lane.width());
    double half = lane.height() / 2.0;
    double mid = lane.top() + half;
    p.setPen(kCentre);
    p.drawLine(lane.left(), static_cast<int>(mid), lane.right(), static_cast<int>(mid));
    p.setPen(kWave);
    for (size_t x = 0; x < folded.size(); ++x) {
        // y grows downward, so the high value gives the upper end: in a lane 100 pixels high,
        // 16384 lies 25 pixels above the middle.
        int top = static_cast<int>(mid - folded[x].high * half / 32768.0);
        int bottom = static_cast<int>(mid - folded[x].low * half / 32768.0);
        int px = lane.left() + static_cast<int>(x);
        p.drawLine(px, top, px, std::max(top, bottom));
    }
}

}  // namespace

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    QRect area = lanes();
    if (loop_.on) {
        // loop_.end counts as part of the loop, so x1 is the x of the frame after it, and a very
        // short loop still gets one pixel. QRect includes both corners, hence x1 - 1 below.
        int x0 = xOfFrame(loop_.start), x1 = std::max(xOfFrame(loop_.end + 1), x0 + 1);
        p.fillRect(QRect(QPoint(x0, area.top()), QPoint(x1 - 1, area.bottom())), kLoopShade);
    }
    // Zero while a decode is pending, as showWave empties the overview.
    int channels = overview_.channels();
    for (int c = 0; c < channels; ++c) {
        QRect lane(area.left(), area.top() + c * area.height() / channels, area.width(),
                   area.height() / channels);
        drawChannel(p, overview_.peaks[static_cast<size_t>(c)], lane);
    }
    // Drawn after the channels so that the marks stay visible on top of the wave; x1 is here the
    // last shaded pixel.
    if (loop_.on) {
        p.setPen(QPen(kLoopMark, 1));
        int x0 = xOfFrame(loop_.start), x1 = std::max(xOfFrame(loop_.end + 1) - 1, x0);
        p.drawLine(x0, area.top(), x0, area.bottom());
        p.drawLine(x1, area.top(), x1, area.bottom());
        p.drawText(x0 + 3, area.top() + p.fontMetrics().ascent() + 1, "S");
        p.drawText(x1 - 3 - p.fontMetrics().horizontalAdvance("E"), area.top() + p.fontMetrics().ascent() + 1,
                   "E");
    }
    QString note;
    if (pending_) note = "Reading the waveform...";
    // A cleared view or a wavesample without frames shows no failure note.
    if (!pending_ && !overview_.decoded && frames_ > 0)
        note = QString::fromStdString("No waveform: " + overview_.error);
    if (!note.isEmpty()) {
        p.setPen(kText);
        p.drawText(area, Qt::AlignCenter, note);
    }
}

}  // namespace kavu
