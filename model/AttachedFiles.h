#pragma once
// How an attached file of a bid (an item of kind "3": a file list's file or
// an appended attachment) becomes part of the bid PDF, by its extension. The
// conversion takes this route and the bid check names the files that have
// none, so no uploaded file is left out of the PDF unnoticed.

#include <QFileInfo>
#include <QString>

namespace model {

enum class AttachedFileRoute { None, Pdf, Word, Workbook, Presentation, Picture };

// lotWise: the lot-wise conversion, which takes neither ".wps" nor ".et".
inline AttachedFileRoute attachedFileRoute(const QString& file, bool lotWise)
{
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return AttachedFileRoute::Pdf;
    if (ext == QLatin1String("doc") || ext == QLatin1String("docx") || (!lotWise && ext == QLatin1String("wps")))
        return AttachedFileRoute::Word;
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx") || (!lotWise && ext == QLatin1String("et")))
        return AttachedFileRoute::Workbook;
    if (ext == QLatin1String("ppt"))
        return AttachedFileRoute::Presentation;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png")
        || ext == QLatin1String("bmp"))
        return AttachedFileRoute::Picture;
    return AttachedFileRoute::None;
}

} // namespace model
