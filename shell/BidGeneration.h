#pragma once
// The bid generation without windows: which merge member a road runs, how
// its result is judged, and the split, protection and digests that follow.
// The main window's two generate roads (the action and the button of the
// PDF tab) share it.

#include "docgen/pdf/BidPdfOutputs.h"

#include <QString>
#include <QStringList>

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

// The workbench member's name for the road ("actMergeDocExecute" ...);
// empty when the road runs none (the action with DBDCLX "1").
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
