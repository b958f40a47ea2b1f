#pragma once
// The packers of the open bid: the work-state archive that the save writes
// over the opened package (EgpPack), the bid data package of the export
// (EgpPack_Ex) and a plain zip of listed files (Zip). Every archive is built
// in one pass and written under a temporary name, then renamed over the
// target, so a failed pack leaves the earlier file as it was.

#include <QString>
#include <QStringList>

#include <functional>

#include "model/Annex.h"
#include "model/BIDDATA.h"
#include "model/XmlBinding.h"

namespace platform { class Prompter; }

namespace exportpack {

struct PackContext {
    QString workDir;                 // gWorkDir
    model::Annex::IXMLANNEX fileList;   // gFileList
    QString workListFile;            // gWorkListFile
    // ZipForgeOverallProgress: percent, already rounded half to even.
    std::function<void(int)> progress;
    // ZipForgeProcessFileFailure: a file that could not be added.
    std::function<void(int code, const QString& message)> fileFailure;
};

// Writes filelist.xml, every WJM of the manifest (in order, a path listed
// twice once), TBWorkList.xml when the work log exists and the tender's own
// database khddb.s3db when the work folder has it (the open reads it from
// the package whether the manifest lists it or not). True when the archive
// holds every listed file. A WJM that leaves the work folder counts as
// missing.
bool EgpPack(const QString& fname, int mode, const PackContext& context);

// Zips the files (full paths inside the work folder) under their paths
// relative to it. True when every file went in; an empty list gives an
// empty archive and true. Files whose flag in `stored` is true go in
// without compression (cipher text), the rest deflated.
bool Zip(const QStringList& sourceFiles, const QString& destFile, bool uselock, const PackContext& context,
         const QList<bool>& stored = {});

// The bill-of-quantities writer of the bid (tb_sctbwj): database, packing
// area, lot, BMGYSXH; gives "bidSection|unit|unit..." or, on failure,
// sets ok false (it shows its own message).
using BillWriter = std::function<QString(const QString& database, const QString& area, const QString& lot,
                                         const QString& bmgysxh, bool* ok)>;

struct BidDataContext : PackContext {
    model::BIDDATA::IXMLPROJECT project;   // gProject
    bool HasNonPricePart = false;
    bool HasPricePart = false;
    bool HasAnonymousPart = false;
    platform::Prompter* prompter = nullptr;   // the process prompter when null
    BillWriter tb_sctbwj;
    std::function<void()> pumpMessages;
    QString packingArea;             // out: the folder used
};

// Builds the bid data package in the packing area and writes it to fname.
// Data faults and an incomplete package are reported with their messages
// and give false; a work file that cannot be copied raises
// std::runtime_error.
bool EgpPack_Ex(const QString& fname, BidDataContext& context);

// The packing area: outDaBao in the work folder, or outDaBao1, 2... when an
// earlier one cannot be removed completely.
QString choosePackingArea(const QString& workDir);

// ---- the cut-down packages of the layouts that write one bid file per
// lot, per lot and part kind, or per part. Each cuts private copies of the
// project and the manifest (made in memory, so the open bid stays as it is
// and no temporary file holds it) down to its lot or part, adds the part
// PDF it was given and packs the result like the bid data package.
enum class LayoutPack {
    Lot,       // EgpPack_abdc
    LotPart,   // EgpPack_abfd
    Part,      // EgpPack_axmfd
};

struct LayoutPackContext : PackContext {
    model::BIDDATA::IXMLPROJECT project;   // gProject (read, never changed)
    QString projectFileName;               // file name of the project document in the work folder
    platform::Prompter* prompter = nullptr;   // the process prompter when null
    // Whether the directory (ID, FBH) lies under the top directory of file
    // category part (isWJLBChildNodes over the open project).
    std::function<bool(const QString& id, const QString& fbh, const QString& part)> underPart;
    QString packingArea;                   // out: the folder used
};

// fname the package to write, AtbPDF the part PDF (a work-folder file,
// entered as kind 4), ABaoID the lot, ADuanID the part kind. False, after
// the message, when the cut leaves no lot or no directory; false when the
// archive misses a listed file. A listed work file that cannot be copied
// (missing, or its stored name leaves the work folder) raises
// std::runtime_error naming it.
bool EgpPack_Layout(LayoutPack kind, const QString& fname, const QString& AtbPDF, const QString& ABaoID,
                    const QString& ADuanID, LayoutPackContext& context);
inline bool EgpPack_abdc(const QString& fname, const QString& AtbPDF, const QString& ABaoID, LayoutPackContext& c)
{
    return EgpPack_Layout(LayoutPack::Lot, fname, AtbPDF, ABaoID, QString(), c);
}
inline bool EgpPack_abfd(const QString& fname, const QString& AtbPDF, const QString& ABaoID,
                         const QString& ADuanID, LayoutPackContext& c)
{
    return EgpPack_Layout(LayoutPack::LotPart, fname, AtbPDF, ABaoID, ADuanID, c);
}
inline bool EgpPack_axmfd(const QString& fname, const QString& AtbPDF, const QString& ADuanID, LayoutPackContext& c)
{
    return EgpPack_Layout(LayoutPack::Part, fname, AtbPDF, QString(), ADuanID, c);
}

} // namespace exportpack
