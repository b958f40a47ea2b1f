/*
 * Filters the scoring links out of a JSON answer file by reading it whole, removing members in
 * memory and writing it back. A version comparison is passed on to the model's rules.
 */
#include "bid/ProjectUpkeep.h"

#include "common/ClientHelpers.h"
#include "common/OrderedJsonObject.h"
#include "common/log4me.h"
#include "model/BIDDATARules.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace opensave {

// The bid only goes into the log; the choice of members rests on mode and content alone.
int RemoveGLYM(const QString& fileName, const QString& mode, const QString& bid)
{
    try {
        log4me::LogInfo(QStringLiteral("RemoveGLYM  --Name:") + fileName + QStringLiteral(" --bz:") + mode
                        + QStringLiteral(" --bid:") + bid);
        if (!QFileInfo::exists(fileName))
            return 0;
        log4me::LogInfo(QStringLiteral("read file"));
        QString text;
        ClientHelpers::ReadTextFromFile(fileName, text, QStringLiteral("UTF-8"), false);
        // Kept in file order: the other members are the bidder's answers.
        std::optional<OrderedJsonObject> obj = OrderedJsonObject::parse(text.toUtf8());
        // A missing file or text that does not parse counts as nothing to do: 0 is returned and
        // the file is not rewritten.
        if (!obj)
            return 0;
        // Straight and curly double quotes are dropped, so a quoted link still passes the prefix
        // tests below.
        auto strip = [](QString s) {
            s.remove(QLatin1Char('"'));
            s.remove(QChar(0x201C));
            s.remove(QChar(0x201D));
            return s;
        };
        const QStringList keys = obj->keys();
        // The keys are a copy taken beforehand, so removing members does not disturb the loop.
        for (qsizetype i = keys.size(); i-- > 0;) {
            const QJsonValue v = obj->value(keys.at(i));
            QString valueText;
            if (v.isString())
                valueText = v.toString();
            else if (v.isObject())
                valueText = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
            else if (v.isArray())
                valueText = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
            else
                valueText = v.toVariant().toString();
            const QString key = strip(keys.at(i));
            const QString value = strip(valueText);
            if (!key.startsWith(QLatin1String("evidence_")))
                continue;
            const bool anonymous = value.startsWith(QStringLiteral("暗标文件"));
            // With the value "暗标文件/a", mode "2" removes the member and mode "1" keeps it; with
            // "b/c" it is the reverse. An object or array starts with a bracket and so counts as
            // not anonymous.
            if (mode == QLatin1String("2") ? anonymous : !anonymous)
                obj->remove(keys.at(i));
        }
        ClientHelpers::WriteTextToFile(fileName, QString::fromUtf8(obj->toJson()), QStringLiteral("UTF-8"),
                                       false, true);
        return 0;
    } catch (...) {
        return 99;
    }
}

int CompareVersionText(const QString& a, const QString& b)
{
    return model::BIDDATA::compareVersions(a, b);
}

} // namespace opensave
