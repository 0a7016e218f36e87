// Conversions between the store's byte texts and Qt strings. Record names come from
// old files in 8-bit code pages and are shown as Latin-1, one byte per character;
// paths are file-system names.
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace kavu {

inline QString nameText(const std::string& name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
inline std::string nameBytes(const QString& text) { return text.toLatin1().toStdString(); }
inline QString pathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}
inline std::string pathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kavu
