#pragma once
// Grid columns of a row-table content, as the tender writes them.

#include <QString>
#include <QStringList>

namespace rowtabletest {

inline QString column(const char* id, const char* type, const QString& extra = {})
{
    return QStringLiteral("<COLUMN><ID>%1</ID><ZDSM>列%1</ZDSM><SJLX>%2</SJLX>%3</COLUMN>")
        .arg(QString::fromUtf8(id), QString::fromUtf8(type), extra);
}

inline QString presets(const QStringList& values)
{
    QString s = QStringLiteral("<SFYT>1</SFYT><YTSJ>");
    for (const QString& v : values)
        s += QStringLiteral("<YTZ>%1</YTZ>").arg(v);
    return s + QStringLiteral("</YTSJ>");
}

} // namespace rowtabletest
