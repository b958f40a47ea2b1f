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
        if (!xmlbind::saveXmlNode(root->dom(), out, xmlbind::FileForm::readable(), &error)) {
            err << error << '\n';
            return 1;
        }
    } catch (const xmlbind::XmlError& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
