#pragma once
// Small builders of a bid's answers as XML text, for the data checks'
// tests and the check benchmark's generator.

#include <QString>
#include <QStringList>

namespace checkfx {

inline QString pkg(const QString& id, const QString& name, const QString& sfxy = QStringLiteral("1"))
{
    return QStringLiteral("<PACKAGE><ID>%1</ID><BMC>%2</BMC><SFXY>%3</SFXY></PACKAGE>").arg(id, name, sfxy);
}

// A directory; lots are its SYBDS/BID texts (none: a common directory).
inline QString dir(const QString& id, const QString& name, const QStringList& lots, const QString& contents)
{
    QString bids;
    for (const QString& l : lots)
        bids += QStringLiteral("<BID>%1</BID>").arg(l);
    return QStringLiteral("<DIRECTORY><ID>%1</ID><ZLMC>%2</ZLMC><MBTG>%3</MBTG><SYBDS>%4</SYBDS><CONTENTS>%5</CONTENTS>"
                          "</DIRECTORY>")
        .arg(id, name, lots.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"), bids, contents);
}

// A content: extra holds LX, BGFS, NR, GRID...; posts its POST elements.
inline QString item(const QString& id, const QString& kind, const QString& name, const QString& posts,
                       const QString& extra = QString())
{
    const QString lx = extra.contains(QLatin1String("<LX>")) ? QString() : QStringLiteral("<LX>1</LX>");
    return QStringLiteral("<CONTENT><ID>%1</ID>%2<NRLB>%3</NRLB><NRMC>%4</NRMC>%5<POSTDATA>%6</POSTDATA></CONTENT>")
        .arg(id, lx, kind, name, extra, posts);
}

inline QString post(const QString& lot, const QString& answers)
{
    return QStringLiteral("<POST><BBH>%1</BBH><XXNRS>%2</XXNRS></POST>").arg(lot, answers);
}

inline QString xxnr(const QString& kind, const QString& nrz, const QString& nrmc = QString(),
                    const QString& extra = QString())
{
    return QStringLiteral("<XXNR><NRLB>%1</NRLB><NRZ>%2</NRZ><NRMC>%3</NRMC>%4</XXNR>").arg(kind, nrz, nrmc, extra);
}

// Rows of cells: each row a list of "ID=value" (a bare "ID" has no ZDZ).
inline QString rows(const QList<QStringList>& table)
{
    QString out = QStringLiteral("<ROWDATA>");
    for (const QStringList& r : table) {
        out += QStringLiteral("<ROW>");
        for (const QString& cell : r) {
            const int eq = cell.indexOf(QLatin1Char('='));
            out += eq < 0 ? QStringLiteral("<CELL><ID>%1</ID></CELL>").arg(cell)
                          : QStringLiteral("<CELL><ID>%1</ID><ZDZ>%2</ZDZ></CELL>").arg(cell.left(eq), cell.mid(eq + 1));
        }
        out += QStringLiteral("</ROW>");
    }
    return out + QStringLiteral("</ROWDATA>");
}

// A table, form or template answer (kind 2 or 23) holding rows.
inline QString grid(const QString& kind, const QList<QStringList>& table)
{
    return xxnr(kind, QString(), QString(), rows(table));
}

// GRID/COLUMN: each "ID|ZDMC|ZDSM|SFWK|SJLX".
inline QString columns(const QStringList& defs)
{
    QString out = QStringLiteral("<GRID>");
    for (const QString& d : defs) {
        const QStringList f = d.split(QLatin1Char('|'));
        out += QStringLiteral("<COLUMN><ID>%1</ID><ZDMC>%2</ZDMC><ZDSM>%3</ZDSM><SFWK>%4</SFWK><SJLX>%5</SJLX></COLUMN>")
                   .arg(f.value(0), f.value(1), f.value(2), f.value(3), f.value(4));
    }
    return out + QStringLiteral("</GRID>");
}

inline QString layout(int bgfs, const QString& nr = QString())
{
    return QStringLiteral("<BGFS>%1</BGFS><NR>%2</NR>").arg(bgfs).arg(nr.toHtmlEscaped());
}

} // namespace checkfx
