#include "export/ExportBid.h"

#include "export/EncRouteSupport.h"

#include "model/ProjectUpkeep.h"


namespace exportpack {

int kindOf(const model::Annex::IXMLFILE_& entry)
{
    bool ok = false;
    const int kind = entry->findAttribute(QStringLiteral("WJLB")).value_or(QString()).trimmed().toInt(&ok);
    return ok ? kind : -1;
}

QString entryAttr(const model::Annex::IXMLFILE_& entry, const char* name)
{
    return entry->findAttribute(QString::fromLatin1(name)).value_or(QString());
}

int removeEntries(const model::Annex::IXMLANNEX& fileList, const std::function<bool(int)>& kind)
{
    int removed = 0;
    if (!fileList)
        return 0;
    for (int i = fileList->Count() - 1; i >= 0; --i) {
        if (kind(kindOf(fileList->Item(i)))) {
            fileList->Delete(i);
            ++removed;
        }
    }
    return removed;
}

QString workPath(const ExportBid& bid, const QString& wjm)
{
    return model::Annex::workFile(bid.workDir, wjm);
}

QString upperMd5(const QString& file)
{
    return encpack::upperFileMd5(file);
}

} // namespace exportpack
