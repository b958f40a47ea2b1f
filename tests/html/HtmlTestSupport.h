#pragma once
// What the printer's tests read back from PDFs with poppler's tools.

#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QSizeF>
#include <QString>

namespace htmltest {

inline QString pdfText(const QString& pdf)
{
    return QString::fromUtf8(suite::test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).out);
}

// The first page's size in points.
inline QSizeF pdfPageSize(const QString& pdf)
{
    const QString info = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfinfo"), {pdf}).out);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Rows of `pdfimages -list` (the two heading lines left out).
inline int pdfImageCount(const QString& pdf)
{
    const QString list = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).out);
    return int(list.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) - 2;
}

inline bool qpdfCheckOk(const QString& pdf)
{
    return suite::test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}).exitCode == 0;
}

} // namespace htmltest
