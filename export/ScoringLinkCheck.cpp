/*
 * Decides whether an export may go on by counting the review items of the scoring file and those
 * that a link file holds evidence for. CheckPSXGL gathers the file names from the manifest, parses
 * the link files once, then walks the items against them. Text that is no valid JSON counts as
 * holding nothing, while valid JSON without the array or object needed at a checked level throws
 * CheckFailed, which ends the whole check with 0.
 */
#include "export/ScoringLinkCheck.h"

#include "model/ProjectUpkeep.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>
#include <utility>
#include <vector>

namespace exportpack {

namespace {

// A read error ends the check in the export's favour.
struct CheckFailed : std::runtime_error {
    CheckFailed() : std::runtime_error("scoring-link check") {}
};

// The text's JSON value; Undefined when it is no valid JSON.
QJsonValue parseJson(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

// The file's JSON value; Undefined when unreadable or no valid JSON.
QJsonValue readJson(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return parseJson(bytes);
}

} // namespace

int CheckPSXGL(const model::Annex::IXMLANNEX& fileList, const QString& workDir, QString& message)
{
    try {
        QString itemsFile;
        std::vector<std::pair<QString, QString>> links;   // BXH -> file, manifest order
        for (int i = 0; fileList && i < fileList->Count(); ++i) {
            const auto entry = fileList->Item(i);
            const auto kind = entry->findAttribute(QStringLiteral("WJLB"));
            const QString wjm = entry->findAttribute(QStringLiteral("WJM")).value_or(QString());
            if (kind && kind->trimmed() == QLatin1String("60")) {
                // A later entry of kind 60 replaces an earlier one, so the last decides.
                itemsFile = model::Annex::workFile(workDir, wjm);
            } else if (kind && kind->trimmed() == QLatin1String("61")) {
                const QString bxh = entry->findAttribute(QStringLiteral("BXH")).value_or(QString());
                const QString file = model::Annex::workFile(workDir, wjm);
                if (bxh.isEmpty() || file.isEmpty() || !QFileInfo(file).isFile())
                    continue;
                // A second usable file for the same BXH ends the check with 0. Entries skipped
                // just above are not in the list and cannot collide.
                for (const auto& link : links)
                    if (link.first == bxh)
                        throw CheckFailed();
                links.emplace_back(bxh, file);
            }
        }
        if (itemsFile.isEmpty() || !QFileInfo(itemsFile).isFile())
            return 0;
        // The caller gets 1 here with message left as it was passed in.
        if (links.empty())
            return 1;

        // Link files parsed once; an invalid one counts as holding nothing.
        std::vector<QJsonObject> linkObjects;
        for (const auto& link : links) {
            const QJsonValue v = readJson(link.second);
            if (v.isUndefined()) {
                linkObjects.emplace_back();
                continue;
            }
            if (!v.isObject())
                throw CheckFailed();
            linkObjects.push_back(v.toObject());
        }

        int items = 0;
        int linked = 0;
        const QJsonValue top = readJson(itemsFile);
        // An items file that is no valid JSON leaves both counts at 0, and the comparison at the
        // end then gives 0.
        if (!top.isUndefined()) {
            if (!top.isArray())
                throw CheckFailed();
            for (const QJsonValue element : top.toArray()) {
                if (!element.isObject())
                    throw CheckFailed();
                // The member is JSON packed in a string, hence the second parse below. toString
                // gives "" for a member that is absent or no string, which skips the element.
                const QString znps = element.toObject().value(QStringLiteral("znpsjson")).toString().trimmed();
                if (znps.isEmpty())
                    continue;
                const QJsonValue inner = parseJson(znps.toUtf8());
                if (inner.isUndefined())
                    continue;
                if (!inner.isObject())
                    throw CheckFailed();
                const QJsonValue list = inner.toObject().value(QStringLiteral("pb_review_elementList"));
                if (list.isUndefined() || list.isNull())
                    continue;
                if (!list.isArray())
                    throw CheckFailed();
                for (const QJsonValue item : list.toArray()) {
                    if (!item.isObject())
                        throw CheckFailed();
                    // An id stored as a number also reads as "", and such an item is not counted.
                    const QString id = item.toObject().value(QStringLiteral("psx_id")).toString().trimmed();
                    if (id.isEmpty())
                        continue;
                    ++items;
                    const QString key = QStringLiteral("evidence_") + id;
                    // Item "A1" is looked up as "evidence_A1" in each link file until one has text
                    // for it. Without the break an item found in two files would count twice and
                    // could make up for another that has no link.
                    for (const QJsonObject& links : linkObjects) {
                        if (!links.value(key).toString().trimmed().isEmpty()) {
                            ++linked;
                            break;
                        }
                    }
                }
            }
        }
        // Of 5 items, 5 linked give 0, 3 linked give 1 with the message, and none linked give 1
        // without it. No items at all give 0.
        if (linked >= items)
            return 0;
        if (items > 0 && linked > 0)
            message = QString::fromUtf8(kScoringLinksIncomplete);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace exportpack
