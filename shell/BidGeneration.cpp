/*
 * Chooses, from short codes held as strings, how bid documents are merged, exported and split, and
 * manages the life of an encryption pack. chooseMergeMember() yields a member name;
 * decideGeneration() takes such a name and tells from the outputs whether there is anything to go
 * on with. It belongs before splitAndRecord(), since it may enter the single file in the lists
 * that the split reads. Both change the caller's BidPdfOutputs in place. TEncPackGeneration stands
 * apart and works on a pointer owned by its caller's scope.
 */
#include "shell/BidGeneration.h"

#include "common/ClientHelpers.h"
#include "docgen/pdf/SplitEncrypt.h"
#include "export/EncPackUnit.h"

#include <QFileInfo>

namespace bidgen {

// The order of the tests is the precedence: DBDCLX "2", "3" or "4" overrides the other fields.
// With DBDCLX "1", TbwjPdfScfs "2", FBKB "0" and PSLB "1", the Button road gives
// actMergeDoc5Execute and any other road actMergeDocExecute.
QString chooseMergeMember(const LayoutFields& f, GenerateRoad road)
{
    if (f.DBDCLX == QLatin1String("2"))
        return QStringLiteral("actMergeDoc6Execute");
    if (f.DBDCLX == QLatin1String("3"))
        return QStringLiteral("actMergeDoc4Execute");
    if (f.DBDCLX == QLatin1String("4"))
        return QStringLiteral("actMergeDoc5Execute");
    if (f.TbwjPdfScfs == QLatin1String("1"))
        return QStringLiteral("actMergeDoc2Execute");
    if (road == GenerateRoad::Button && f.TbwjPdfScfs == QLatin1String("2") && f.FBKB != QLatin1String("1")
        && f.PSLB != QLatin1String("0"))
        return QStringLiteral("actMergeDoc5Execute");
    if (f.FBKB == QLatin1String("1"))
        return QStringLiteral("actMergeDoc3Execute");
    return QStringLiteral("actMergeDocExecute");
}

bool memberListsOutputs(const QString& member)
{
    return member == QLatin1String("actMergeDoc6Execute") || member == QLatin1String("actMergeDoc4Execute")
           || member == QLatin1String("actMergeDoc5Execute");
}

// For members that list their outputs, the parts alone decide. Otherwise existing parts are enough
// under TbwjPdfScfs "1" or FBKB "1", and failing that the merged file must exist on disk.
// *singleFile becomes true just when this call enters that file as the one part.
bool decideGeneration(docgen::pdf::BidPdfOutputs& outputs, const QString& member, const LayoutFields& f,
                      bool* singleFile)
{
    if (singleFile)
        *singleFile = false;
    if (memberListsOutputs(member))
        return outputs.gBidPdfParts.count() > 0;
    if ((f.TbwjPdfScfs == QLatin1String("1") || f.FBKB == QLatin1String("1")) && outputs.gBidPdfParts.count() > 0)
        return true;
    if (outputs.gBidPdfFile.isEmpty() || !QFileInfo::exists(outputs.gBidPdfFile))
        return false;
    if (outputs.tbwjStrList.isEmpty()) {
        const QString fileName = QFileInfo(outputs.gBidPdfFile).fileName();
        // Cuts a suffix of four characters: "bid.pdf" has 7, so the base is "bid".
        // splitAndRecord() puts ".pdf" back on.
        const QString base = fileName.left(fileName.size() - 4);
        outputs.gBidPdfParts.add(base, QStringLiteral("4|投标文件"));
        outputs.tbwjStrList.append(base);
        if (singleFile)
            *singleFile = true;
    }
    return true;
}

// Text that is not a whole number, or is empty, gives 0; " 1 " gives 1.
int splitMode(const QString& HASKEY)
{
    bool ok = false;
    const int mode = HASKEY.trimmed().toInt(&ok);
    return ok ? mode : 0;
}

// The text after the first bar, so "4|投标文件" shows as "投标文件"; text without a bar is returned whole.
QString displayName(const QString& partText)
{
    const int bar = partText.indexOf(QLatin1Char('|'));
    return bar < 0 ? partText : partText.mid(bar + 1);
}

bool splitAndRecord(docgen::pdf::BidPdfOutputs& outputs, const LayoutFields& f, int maxPages,
                    const QString& password, const QString& pdfOutputDir)
{
    const QString pw = f.HASKEY == QLatin1String("2") ? QString() : password;
    // The split works on copies, which are stored back only when it returns 0. On failure the
    // lists and digests are emptied, while gBidPdfFile keeps its value.
    QStringList names = outputs.tbwjStrList;
    docgen::pdf::NamedTexts parts = outputs.gBidPdfParts;
    if (docgen::pdf::SplitEncryptPdfFiles(names, parts, maxPages, pw, splitMode(f.HASKEY), pdfOutputDir) != 0) {
        outputs.tbwjStrList.clear();
        outputs.gBidPdfParts.clear();
        outputs.gBidPdfDigests.clear();
        return false;
    }
    outputs.tbwjStrList = names;
    outputs.gBidPdfParts = parts;
    outputs.gBidPdfDigests.clear();
    for (int i = 0; i < names.size(); ++i) {
        const QString file = pdfOutputDir + QLatin1Char('/') + names[i] + QStringLiteral(".pdf");
        // The first file of the split takes the place of the merged one as gBidPdfFile.
        if (i == 0)
            outputs.gBidPdfFile = file;
        outputs.gBidPdfDigests.add(names[i], ClientHelpers::FileMD5Hex(file).toUpper());
    }
    return true;
}

} // namespace bidgen

namespace bidgen {

QString layoutExportFor(const QString& DBDCLX)
{
    if (DBDCLX == QLatin1String("2"))
        return QStringLiteral("abdc_Export");
    if (DBDCLX == QLatin1String("3"))
        return QStringLiteral("abfd_Export");
    if (DBDCLX == QLatin1String("4"))
        return QStringLiteral("axmfd_Export");
    return QStringLiteral("axmdb_Export");
}

// Expects a name from layoutExportFor(); an unknown one falls through to axmdb_Export, the same
// default as there.
bool runLayoutExport(ILayoutExports& exports, const QString& name, const QString& folder)
{
    if (name == QLatin1String("abdc_Export"))
        return exports.abdc_Export(folder);
    if (name == QLatin1String("abfd_Export"))
        return exports.abfd_Export(folder);
    if (name == QLatin1String("axmfd_Export"))
        return exports.axmfd_Export(folder);
    return exports.axmdb_Export(folder);
}

} // namespace bidgen

namespace bidgen {

// Deletes whatever the slot held, so it must be null or point to a pack made with new. m_slot
// refers to the caller's pointer, which has to outlive this object.
TEncPackGeneration::TEncPackGeneration(encpack::TEncPack*& slot, int supplierKeyKind, const QString& appGovern)
    : m_slot(slot)
{
    delete m_slot;
    m_slot = new encpack::TEncPack;
    m_slot->SupplierKeyKind = supplierKeyKind;
    m_slot->AppGovern = appGovern;
}

// Nulls the caller's pointer too, so it doesn't dangle. UnInit() is not called here.
TEncPackGeneration::~TEncPackGeneration()
{
    delete m_slot;
    m_slot = nullptr;
}

void TEncPackGeneration::setFields(const QString& JMLX, const QString& SERVER_CERT, const QString& SFQM,
                                   const QString& GysKeyID, const QString& MACHINE_CODE)
{
    m_slot->JMLX = JMLX;
    m_slot->SERVER_CERT = SERVER_CERT;
    m_slot->SFQM = SFQM;
    m_slot->GysKeyID = GysKeyID;
    m_slot->MACHINE_CODE = MACHINE_CODE;
}

void TEncPackGeneration::Init(int caType)
{
    m_slot->Init(caType);
}

void TEncPackGeneration::UnInit(int caType)
{
    m_slot->UnInit(caType);
}

} // namespace bidgen
