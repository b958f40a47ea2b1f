/*
 * Makes the text of a form page and the JSON field list for its script. The page is header,
 * prepared body and a fixed tail, joined in that order; the field list is made separately from the
 * GRID.
 */
#include "content/htmlforms/HtmlFormText.h"

#include "model/NodeWalk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace content::htmlforms {

QString PrepareFormBody(const QString& nr)
{
    // Matches up to the next quote: <table width="650" border="1"> becomes <table border="1">. A
    // width after another attribute, or an upper case TABLE, stays.
    static const QRegularExpression width(QStringLiteral("<table width=\"(\\d)+.*?\""));
    QString body = nr;
    body.replace(width, QStringLiteral("<table"));
    const QString open = QStringLiteral("<![CDATA[");
    const QString close = QStringLiteral("]]>");
    if (body.startsWith(open)) {
        body.remove(0, open.size());
        // Tested only after an opening marker was removed, so a body that merely ends in "]]>"
        // keeps it.
        if (body.endsWith(close))
            body.chop(close.size());
    }
    return body;
}

QString FormPageText(const QString& header, const QString& body)
{
    return header + body + QStringLiteral("\n\r</BODY>\n\r</html>\n\r");
}

QString ReadJSFiles(const QString& htmlDir)
{
    QFile f(htmlDir + QStringLiteral("/JSFiles.html"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

namespace {

// Turns an element into its text when it has no child elements, otherwise into an object built by
// recursion; attributes are left out. B=1, B=2, C=3 under one parent gives
// {"B":["1","2"],"C":"3"}.
QJsonValue elementJson(const xmlbind::IXMLNode& e)
{
    const std::vector<xmlbind::IXMLNode> kids = e->childElements();
    if (kids.empty())
        return e->text();
    QJsonObject o;
    for (const xmlbind::IXMLNode& k : kids) {
        const QString name = k->nodeName();
        const QJsonValue v = elementJson(k);
        // Repeated names gather into an array, as the packed form does.
        if (o.contains(name)) {
            QJsonValue have = o.value(name);
            // An array here can only come from earlier repeats, since a single element yields text
            // or an object.
            QJsonArray a = have.isArray() ? have.toArray() : QJsonArray{have};
            a.append(v);
            o.insert(name, a);
        } else {
            o.insert(name, v);
        }
    }
    return o;
}

} // namespace

QString FieldList(const xmlbind::IXMLNode& grid)
{
    QJsonObject root;
    if (grid) {
        const std::vector<xmlbind::IXMLNode> columns = xmlbind::children(grid, "COLUMN");
        if (columns.size() == 1) {
            root.insert(QStringLiteral("COLUMN"), elementJson(columns.front()));
        } else if (!columns.empty()) {
            QJsonArray a;
            for (const xmlbind::IXMLNode& c : columns) {
                const QJsonValue v = elementJson(c);
                // A COLUMN without child elements would come back as text; {} keeps the array to
                // objects.
                a.append(v.isObject() ? v : QJsonValue(QJsonObject()));
            }
            root.insert(QStringLiteral("COLUMN"), a);
        }
    }
    // A null grid or one without COLUMN gives "[{}]".
    return QString::fromUtf8(QJsonDocument(QJsonArray{root}).toJson(QJsonDocument::Compact));
}

} // namespace content::htmlforms
