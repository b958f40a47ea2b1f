/*
 * Builds, writes and patches the small XML file that lists a bid's lots. velfbxxOf copies what is
 * needed out of the project model into a VelfbxxInfo, writeVelfbxx turns that into a document
 * tree, and setVelfbxxKeyId later changes one attribute of a file already on disk. Both writers
 * end in save, so a patched file gets the same declaration and form as a fresh one. Nothing is
 * kept in memory between the calls.
 */
#include "export/Velfbxx.h"

#include "common/xml/XmlWellFormed.h"

#include <QFile>

#include <pugixml.hpp>

namespace exportpack {

namespace {

bool save(const pugi::xml_node root, const QString& fileName, QString* error)
{
    return xmlbind::saveXmlText(xmlbind::elementMarkup(root), fileName, velfbxxForm(), error);
}

} // namespace

xmlbind::FileForm velfbxxForm()
{
    xmlbind::FileForm form;
    form.declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    return form;
}

VelfbxxInfo velfbxxOf(const model::BIDDATA::IXMLPROJECT& project, const QString& gyskeyid, const QString& Abid,
                      const QString& ADuanID, const QString& Adbdclx)
{
    VelfbxxInfo info;
    info.xmid = project->ID();
    info.bmgysxh = project->BMGYSXH();
    info.gyskeyid = gyskeyid;
    info.file_version = project->VERSION()->FILE_VERSION();
    // These codes bypass the packages entirely: Abid "7" with ADuanID "1" gives the single lot
    // {"7", "1", true}, and it is added even when both are empty.
    if (Adbdclx == QLatin1String("2") || Adbdclx == QLatin1String("3") || Adbdclx == QLatin1String("4")) {
        info.lots.append({Abid, ADuanID, true});
    } else {
        const auto packages = project->PACKAGES();
        for (int i = 0; i < packages->Count(); ++i) {
            const auto package = packages->Item(i);
            // With SFXY values 1, 0, 1 the first and third package become lots; when none has 1
            // the list stays empty and the file gets a root without children.
            if (package->SFXY() == 1)
                info.lots.append({package->ID(), QString(), false});
        }
    }
    return info;
}

bool writeVelfbxx(const QString& fileName, const VelfbxxInfo& info, QString* error)
{
    // Once the old file is gone, a save that fails cannot leave earlier lots behind to be taken
    // for the new ones.
    QFile::remove(fileName);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("velfbxx");
    // set_value copies the text, so the temporary UTF-8 buffer may end with the statement.
    root.append_attribute("xmid").set_value(info.xmid.toUtf8().constData());
    root.append_attribute("bmgysxh").set_value(info.bmgysxh.toUtf8().constData());
    root.append_attribute("gyskeyid").set_value(info.gyskeyid.toUtf8().constData());
    root.append_attribute("file_version").set_value(info.file_version.toUtf8().constData());
    for (const VelfbxxInfo::Lot& lot : info.lots) {
        pugi::xml_node fbxx = root.append_child("fbxx");
        fbxx.append_attribute("bid").set_value(lot.bid.toUtf8().constData());
        // A package lot has no fdbz attribute at all, while a flagged lot with an empty value
        // still gets fdbz="".
        if (lot.withFdbz)
            fbxx.append_attribute("fdbz").set_value(lot.fdbz.toUtf8().constData());
    }
    return save(root, fileName, error);
}

int setVelfbxxKeyId(const QString& fileName, const QString& keyId)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 30;
    const QByteArray bytes = file.readAll();
    QString error;
    int line = 0;
    pugi::xml_document doc;
    // The separate check comes first because pugixml also loads some text that is not well-formed;
    // either one failing answers 30, and the error text and line are dropped.
    if (!xmlbind::checkWellFormed(bytes, &error, &line) || !doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        return 30;
    pugi::xml_node root = doc.document_element();
    if (qstrcmp(root.name(), "velfbxx") != 0)
        return 29;
    pugi::xml_attribute a = root.attribute("gyskeyid");
    // A file without the attribute gains it; the other attributes and the lots stay as loaded.
    if (!a)
        a = root.append_attribute("gyskeyid");
    a.set_value(keyId.toUtf8().constData());
    return save(root, fileName, nullptr) ? 0 : 30;
}

} // namespace exportpack
