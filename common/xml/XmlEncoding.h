#pragma once
// Which encoding XML file bytes are in: a byte-order mark, else the
// declaration's label, else UTF-8.

#include <QByteArray>
#include <QString>

namespace xmlbind {

// The decoder name for bytes (GB2312 and the other GBK labels read as
// "GBK"), and the length of their byte-order mark (0 without one).
QString xmlEncodingOf(const QByteArray& bytes, qsizetype* bomLength = nullptr);

} // namespace xmlbind
