// Test-only command: loads an XML document through the binding (any
// encoding the loader knows; PROJECT, ANNEX and TBWORK through their typed
// load functions) and writes the root back in the readable saved form.
// Compare with: xmllint --c14n in.xml / xmllint --c14n out.xml
//
// usage: xmlroundtrip <in.xml> <out.xml> [<form>]
//        xmlroundtrip <in.xml>            (load only: exit 0, or 1 with the reason)
// form: readable (the default), package, compact, compact-bom, two-spaces or
// gbk, written from the DOM; with "text-" before it (not gbk), from the
// root's markup read back, as saveXmlText writes; with "stream-", in pieces
// as writeXmlNodeFile writes. Two builds' writers
// compare with cmp over the same inputs and forms.

#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "model/TBWorkList.h"
#include "model/XmlFile.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <iterator>
#include <utility>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        err << "usage: xmlroundtrip <in.xml> [<out.xml> [<form>]]\n";
        return 2;
    }
    QString formName = args.size() == 4 ? args.at(3) : QStringLiteral("readable");
    const bool fromText = formName.startsWith(QLatin1String("text-"));
    const bool stream = formName.startsWith(QLatin1String("stream-"));
    if (fromText || stream) formName = formName.mid(fromText ? 5 : 7);
    const std::pair<const char*, xmlbind::FileForm> forms[] = {
        {"readable", xmlbind::FileForm::readable()},
        {"package", xmlbind::FileForm::packageIndented()},
        {"compact", xmlbind::FileForm::compact(false)},
        {"compact-bom", xmlbind::FileForm::compact(true)},
        {"two-spaces", xmlbind::FileForm::indentedTwoSpaces()},
    };
    const auto form = std::find_if(std::begin(forms), std::end(forms),
                                   [&](const auto& f) { return formName == QLatin1String(f.first); });
    const bool gbk = formName == QLatin1String("gbk") && !fromText && !stream;
    if (form == std::end(forms) && !gbk) {
        err << "unknown form " << args.at(3) << '\n';
        return 2;
    }
    const QString in = args.at(1);
    try {
        xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadFile(in);
        if (args.size() == 2)
            return 0;
        const QString out = args.at(2);
        // The loaded document is bound as its root's type; nothing is read twice.
        const QString name = QString::fromUtf8(doc->dom().document_element().name());
        xmlbind::IXMLNode root;
        if (name == QLatin1String("PROJECT"))
            root = model::BIDDATA::GetPROJECT(doc);
        else if (name == QLatin1String("ANNEX"))
            root = doc->bindRoot<model::Annex::TXMLANNEX>("ANNEX", false);
        else if (name == QLatin1String("TBWORK"))
            root = doc->bindRoot<model::TBWorkList::TXMLTBWORK>("TBWORK", false);
        else
            root = doc->documentElement();
        if (!root) {
            err << "no root element\n";
            return 1;
        }
        QString error;
        const bool saved = gbk ? xmlbind::writeGbkXmlFile(root->dom(), out, nullptr, &error)
                           : fromText ? xmlbind::saveXmlText(xmlbind::elementMarkup(root->dom()), out, form->second, &error)
                           : stream   ? xmlbind::writeXmlNodeFile(root->dom(), form->second, out, {}, &error)
                                      : xmlbind::saveXmlNode(root->dom(), out, form->second, &error);
        if (!saved) {
            err << error << '\n';
            return 1;
        }
    } catch (const xmlbind::XmlError& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
