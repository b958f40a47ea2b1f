/*
 * Writes the cost documents and the page-index text to disk, creating the target folder before any
 * file is written. Both document writers refuse a null, detached or dom-less root with false and
 * an empty error text, then hand the tree to xmlbind in the layout that fileFormOf picks. One
 * writes a finished tree; the other drains the tree while the caller's fill is still building it.
 */
#include "cost/model/CostFileForms.h"

#include <QDir>
#include <QFileInfo>

namespace cost {

xmlbind::FileForm fileFormOf(CostFileForm form)
{
    if (form == CostFileForm::Compact) return xmlbind::FileForm::compact(true);
    return xmlbind::FileForm::indentedTwoSpaces();
}

static bool makeFolderFor(const QString& fileName, QString* error)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QDir().mkpath(folder)) return true;
    if (error) *error = QStringLiteral("无法创建文件夹: %1").arg(folder);
    return false;
}

bool writeCostDocument(const xmlbind::IXMLNode& root, const QString& fileName, CostFileForm form,
                       QString* error)
{
    if (error) error->clear();
    if (!root || root->isDetached() || !root->dom()) return false;
    if (!makeFolderFor(fileName, error)) return false;
    // Written from the tree itself: a large unit's markup is never held as text.
    return xmlbind::saveXmlNode(root->dom(), fileName, fileFormOf(form), error);
}

bool writeCostDocumentWhileFilling(const xmlbind::IXMLNode& root, const QString& fileName, CostFileForm form,
                                   const DocumentFill& fill, QString* error)
{
    if (error) error->clear();
    if (!root || root->isDetached() || !root->dom()) return false;
    if (!makeFolderFor(fileName, error)) return false;
    // doc is held for the whole call and declared before file, because file's callback removes
    // written children through it.
    const xmlbind::DocumentPtr doc = root->ownerDocument();
    xmlbind::GrowingXmlFile file(root->dom(), fileName, fileFormOf(form),
                                 [&doc](pugi::xml_node child) { doc->removeElement(child); });
    // The lambda borrows file, so fill must not keep it for use after returning.
    fill([&file] { file.childrenDone(); });
    return file.finish(error);
}

bool writeTocText(const QString& fileName, const QString& json, QString* error)
{
    if (!makeFolderFor(fileName, error)) return false;
    return xmlbind::writeFileAtomic(fileName, json.toUtf8(), error);
}

} // namespace cost
