/*
 * Records what a generation run has produced and puts each finished PDF in its final place.
 * publishBidPdf replaces the output file first and then enters its name in the part texts, the
 * list and the digests, so a failed copy leaves no entry. These three share the output name as
 * their key, and renaming or resetting treats them together to keep them in step.
 */
#include "docgen/pdf/BidPdfOutputs.h"

#include "common/ClientHelpers.h"
#include "platform/FileReplace.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace docgen::pdf {

bool NamedTexts::add(const QString& key, const QString& value)
{
    if (contains(key))
        return false;
    m_items.emplace_back(key, value);
    return true;
}

bool NamedTexts::contains(const QString& key) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& i) { return i.first == key; });
}

QString NamedTexts::value(const QString& key) const
{
    for (const auto& i : m_items)
        if (i.first == key)
            return i.second;
    return {};
}

QStringList NamedTexts::keys() const
{
    QStringList out;
    for (const auto& i : m_items)
        out << i.first;
    return out;
}

bool NamedTexts::rename(const QString& key, const QString& to)
{
    // Tested first, because an entry's own name would otherwise count as taken.
    if (key == to)
        return contains(key);
    if (contains(to))
        return false;
    for (auto& i : m_items)
        if (i.first == key) {
            i.first = to;
            return true;
        }
    return false;
}

void BidPdfOutputs::reset()
{
    gBidPdfParts.clear();
    tbwjStrList.clear();
    gBidPdfDigests.clear();
    gBidPdfFile.clear();
}

bool BidPdfOutputs::listsPart(const QString& code) const
{
    // The bar belongs to the prefix, so code "1" does not match "13|...". A name without a part
    // text gives an empty string, which cannot match.
    const QString prefix = code + QLatin1Char('|');
    for (const QString& name : tbwjStrList)
        if (gBidPdfParts.value(name).startsWith(prefix))
            return true;
    return false;
}

bool BidPdfOutputs::rename(const QString& name, const QString& to)
{
    const qsizetype at = tbwjStrList.indexOf(name);
    if (at < 0)
        return false;
    if (to == name)
        return true;
    // All three collections are checked before the first change, so a refusal leaves none of them
    // half renamed.
    if (tbwjStrList.contains(to) || gBidPdfParts.contains(to) || gBidPdfDigests.contains(to))
        return false;
    tbwjStrList[at] = to;
    gBidPdfParts.rename(name, to);
    gBidPdfDigests.rename(name, to);
    return true;
}

void publishBidPdf(BidPdfOutputs& outputs, const QString& merged, const QString& outputFile,
                   const QString& partText)
{
    publishBidPdf(outputs, merged, outputFile, partText, QString());
}

void publishBidPdf(BidPdfOutputs& outputs, const QString& merged, const QString& outputFile,
                   const QString& partText, const QString& outputName)
{
    // Only the last suffix is dropped: "bid.v2.pdf" is recorded as "bid.v2".
    const QString name = outputName.isEmpty() ? QFileInfo(outputFile).completeBaseName() : outputName;
    // Checked before the copy, so a duplicate name does not overwrite an existing file.
    if (outputs.gBidPdfParts.contains(name) || outputs.gBidPdfDigests.contains(name))
        throw std::runtime_error("output already published: " + name.toStdString());
    QString error;
    if (!platform::replaceFileWithCopy(merged, outputFile, &error))
        throw std::runtime_error("cannot publish " + outputFile.toStdString() + ": " + error.toStdString());
    QFile::remove(merged);
    outputs.gBidPdfFile = outputFile;
    outputs.gBidPdfParts.add(name, partText);
    outputs.tbwjStrList << name;
    // Taken from the file in its final place, after the copy, so the digest describes what the
    // export will read.
    outputs.gBidPdfDigests.add(name, ClientHelpers::FileMD5Hex(outputFile).toUpper());
}

} // namespace docgen::pdf
