#pragma once
// The bid generation without windows: which merge member a road runs, how
// its result is judged, and the split, protection and digests that follow.
// The main window's two generate roads (the action and the button of the
// PDF tab) share it.

#include "docgen/pdf/BidPdfOutputs.h"

#include <QString>
#include <QStringList>

namespace encpack { class TEncPack; }

namespace bidgen {

// The two entrances: the generate action (menu and workbench) and the
// generate button of the PDF tab.
enum class GenerateRoad { Action, Button };

// The project's layout fields the choice reads (missing elements: empty).
struct LayoutFields {
    QString DBDCLX;
    QString TbwjPdfScfs;
    QString FBKB;
    QString PSLB;
    QString HASKEY;
};

// The workbench member's name for the road ("actMergeDocExecute" ...).
// DBDCLX "1" is the default layout, as an empty one: both roads run the
// default member there (running none failed every such tender).
QString chooseMergeMember(const LayoutFields& f, GenerateRoad road);

// True for the members that list their own outputs (6, 4 and 5).
bool memberListsOutputs(const QString& member);

// Judges a finished member run. On the single-file branch an unlisted
// bid PDF is entered as "4|投标文件" and *singleFile is set. False: nothing
// to show.
bool decideGeneration(docgen::pdf::BidPdfOutputs& outputs, const QString& member, const LayoutFields& f,
                      bool* singleFile);

// Splits and protects the listed PDFs in pdfOutputDir ("2" in HASKEY: no
// password), then sets gBidPdfFile to the first listed file and records the
// upper-case MD5 of every listed file as it lies after the split. False
// when the split failed (the lists then keep nothing of the run).
bool splitAndRecord(docgen::pdf::BidPdfOutputs& outputs, const LayoutFields& f, int maxPages,
                    const QString& password, const QString& pdfOutputDir);

// Mode of the split: HASKEY as a number, 0 when it is none.
int splitMode(const QString& HASKEY);

// The display name of a part text ("12|报价部分" -> "报价部分").
QString displayName(const QString& partText);

} // namespace bidgen

namespace bidgen {

// The encryption component of one run of the PDF tab's road: created when
// the tender encrypts, filled from the project, its certificate provider
// prepared and released for a CA type.
class IGenerationEncryption {
public:
    virtual ~IGenerationEncryption() = default;
    virtual void setFields(const QString& JMLX, const QString& SERVER_CERT, const QString& SFQM,
                           const QString& GysKeyID, const QString& MACHINE_CODE) = 0;
    virtual void Init(int caType) = 0;
    virtual void UnInit(int caType) = 0;
};

// The layout export routines the PDF tab's road ends with, into the
// chosen folder; true when it succeeded.
class ILayoutExports {
public:
    virtual ~ILayoutExports() = default;
    virtual bool abdc_Export(const QString& folder) = 0;
    virtual bool abfd_Export(const QString& folder) = 0;
    virtual bool axmfd_Export(const QString& folder) = 0;
    virtual bool axmdb_Export(const QString& folder) = 0;
};

// The routine's name for the layout kind DBDCLX.
QString layoutExportFor(const QString& DBDCLX);
// Runs the routine of that name.
bool runLayoutExport(ILayoutExports& exports, const QString& name, const QString& folder);

// The road's encryption component: made into the main window's slot
// (EncPackx) on creation, freed and the slot cleared on destruction.
class TEncPackGeneration : public IGenerationEncryption {
public:
    TEncPackGeneration(encpack::TEncPack*& slot, int supplierKeyKind, const QString& appGovern);
    ~TEncPackGeneration() override;
    TEncPackGeneration(const TEncPackGeneration&) = delete;
    TEncPackGeneration& operator=(const TEncPackGeneration&) = delete;

    void setFields(const QString& JMLX, const QString& SERVER_CERT, const QString& SFQM, const QString& GysKeyID,
                   const QString& MACHINE_CODE) override;
    void Init(int caType) override;
    void UnInit(int caType) override;

private:
    encpack::TEncPack*& m_slot;
};

// Stand-ins until the component and the routines are plugged in: each call
// is recorded as "name:argument"; the routines answer false.
class TRecordingEncryption : public IGenerationEncryption {
public:
    explicit TRecordingEncryption(QStringList* calls) : m_calls(calls) { m_calls->append(QStringLiteral("create")); }
    ~TRecordingEncryption() override { m_calls->append(QStringLiteral("free")); }
    void setFields(const QString& JMLX, const QString& SERVER_CERT, const QString& SFQM, const QString& GysKeyID,
                   const QString& MACHINE_CODE) override
    {
        m_calls->append(QStringLiteral("fields:") + QStringList{JMLX, SERVER_CERT, SFQM, GysKeyID, MACHINE_CODE}.join('|'));
    }
    void Init(int caType) override { m_calls->append(QStringLiteral("Init:") + QString::number(caType)); }
    void UnInit(int caType) override { m_calls->append(QStringLiteral("UnInit:") + QString::number(caType)); }

private:
    QStringList* m_calls;
};

class TRecordingLayoutExports : public ILayoutExports {
public:
    QStringList calls;
    bool abdc_Export(const QString& folder) override { return record(QStringLiteral("abdc_Export"), folder); }
    bool abfd_Export(const QString& folder) override { return record(QStringLiteral("abfd_Export"), folder); }
    bool axmfd_Export(const QString& folder) override { return record(QStringLiteral("axmfd_Export"), folder); }
    bool axmdb_Export(const QString& folder) override { return record(QStringLiteral("axmdb_Export"), folder); }

private:
    bool record(const QString& name, const QString& folder)
    {
        calls.append(name + QLatin1Char(':') + folder);
        return false;
    }
};

} // namespace bidgen
