// Test-only command: loads an XML document through the binding (any
// encoding the loader knows; PROJECT, ANNEX and TBWORK through their typed
// load functions) and writes the root back in the readable saved form.
// Compare with: xmllint --c14n in.xml / xmllint --c14n out.xml
//
// usage: xmlroundtrip <in.xml> <out.xml>
//        xmlroundtrip <in.xml>            (load only: exit 0, or 1 with the reason)

#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "model/TBWorkList.h"
#include "model/XmlFile.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 2) {
        err << "usage: xmlroundtrip <in.xml> [<out.xml>]\n";
        return 2;
    }
    const QString in = args.at(1);
    try {
        xmlbind::DocumentPtr doc = xmlbind::XmlDocument::loadFile(in);
        if (args.size() == 2)
            return 0;
        const QString out = args.at(2);
        xmlbind::IXMLNode root = doc->documentElement();
        if (!root) {
            err << "no root element\n";
            return 1;
        }
        QString xml;
        const QString name = root->nodeName();
        if (name == QLatin1String("PROJECT"))
            xml = model::BIDDATA::LoadPROJECT(in)->xml();
        else if (name == QLatin1String("ANNEX"))
            xml = model::Annex::LoadANNEX(in)->xml();
        else if (name == QLatin1String("TBWORK"))
            xml = model::TBWorkList::LoadTBWORK(in)->xml();
        else
            xml = root->xml();
        QString error;
        if (!xmlbind::saveXmlText(xml, out, xmlbind::FileForm::readable(), &error)) {
            err << error << '\n';
            return 1;
        }
    } catch (const xmlbind::XmlError& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
