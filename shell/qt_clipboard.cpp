#include "shell/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kavu {

namespace {

const char* const kWaveTypes[] = {"audio/wav", "audio/x-wav"};

}  // namespace

bool QtClipboard::open() {
    // There is a clipboard only where there is a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    clipboard_ = QGuiApplication::clipboard();
    return clipboard_ != nullptr;
}

bool QtClipboard::setWave(const std::vector<uint8_t>& file) {
    if (!clipboard_) return false;
    QByteArray bytes(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    auto* data = new QMimeData;
    for (const char* type : kWaveTypes) data->setData(QString::fromLatin1(type), bytes);
    clipboard_->setMimeData(data);  // the clipboard owns it now
    const QMimeData* held = clipboard_->mimeData();
    return held && held->data(QString::fromLatin1(kWaveTypes[0])) == bytes;
}

void QtClipboard::close() { clipboard_ = nullptr; }

}  // namespace kavu
