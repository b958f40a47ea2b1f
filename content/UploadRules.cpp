/*
 * Turns file filters and the tender's lists into plain lower-case extensions and tests a chosen
 * file against them. uploadRefusal() checks the name first and opens the file only where a picture
 * is due.
 */
#include "content/UploadRules.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace content {

namespace {

bool pictureExtension(const QString& ext)
{
    static const QStringList pictures{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("bmp"), QStringLiteral("gif")};
    return pictures.contains(ext);
}

} // namespace

QStringList filterExtensions(const QString& filter)
{
    // The patterns are the part after the last "|" (the whole text without one).
    const QString patterns = filter.section(QLatin1Char('|'), -1);
    // "*.JPG;*.png" gives jpg and png; "*.*" gives nothing, as its second star is no letter or
    // digit.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList out;
    for (auto it = pattern.globalMatch(patterns); it.hasNext();) {
        const QString ext = it.next().captured(1).toLower();
        if (!out.contains(ext))
            out << ext;
    }
    return out;
}

QStringList allowedExtensions(const QString& list)
{
    QStringList out;
    for (const QString& piece : list.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        QString ext = piece.trimmed().toLower();
        // "*.pdf" and ".pdf" both become "pdf"; "*.*" is used up entirely and dropped below.
        while (ext.startsWith(QLatin1Char('*')) || ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        if (!ext.isEmpty() && !out.contains(ext))
            out << ext;
    }
    return out;
}

QString uploadRefusal(const QString& file, const QStringList& allowed, bool pictureExpected)
{
    // A name without a suffix gives an empty extension, which a list made by the functions above
    // never contains.
    const QString ext = QFileInfo(file).suffix().toLower();
    if (!allowed.isEmpty() && !allowed.contains(ext))
        return QStringLiteral("您选择的文件格式不符合要求，只能上传") + allowed.join(QStringLiteral("、"))
               + QStringLiteral("格式的文件！");
    if (pictureExpected || pictureExtension(ext)) {
        QImageReader reader(file);
        // The content decides, so a PNG named .jpg passes and a renamed text file does not.
        reader.setDecideFormatFromContent(true);
        if (!reader.canRead() || reader.size().isEmpty())
            return QStringLiteral("您选择的文件不是有效的图片文件，不能上传！");
    }
    return {};
}

} // namespace content
