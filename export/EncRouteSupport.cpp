#include "export/EncRouteSupport.h"

#include "export/RecordValues.h"
#include "platform/FileReplace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace encpack {

RemoveOnExit::~RemoveOnExit()
{
    if (pieces)
        for (const QString& p : *pieces)
            QFile::remove(p);
    for (const QString& f : files)
        QFile::remove(f);
}

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

bool writeTextExactly(const QString& fileName, const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    return platform::replaceFileContents(fileName, text.toUtf8());
}

QString upperFileMd5(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

void addPieceEntry(const model::BIDINFO::IXMLBIDINFO& manifest, const QString& piece, const QString& sign)
{
    const auto file = manifest->ENCFILES()->Add();
    file->setSIZE(double(QFileInfo(piece).size()));
    file->setDATE(PackageRecords::GetFileModifyTime(piece));
    file->setSIGN(sign);
    file->setText(QFileInfo(piece).fileName());
}

void addShareEntries(const model::BIDINFO::IXMLBIDINFO& manifest, const QStringList& shares,
                     const QStringList& envelopes, const QString& jmlx)
{
    const auto splite = manifest->KEYS()->SPLITE();
    for (int i = 0; i < shares.size(); ++i) {
        const QString user = PackageRecords::shareKeyUser(i + 1, jmlx);
        const auto deck = splite->DECK()->Add();
        deck->setXH(i + 1);
        deck->setVALUE(shares.at(i));
        deck->setKEYUSER(user);
        const auto enck = splite->ENCK()->Add();
        enck->setXH(i + 1);
        enck->setVALUE(envelopes.value(i));
        enck->setKEYUSER(user);
    }
}

} // namespace encpack
