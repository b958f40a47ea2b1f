#pragma once
// The tender information page, the tender files page and the copies of the
// tender's documents and attachments out of the work folder. No window here:
// questions, dialogs and messages go through the prompter, the wait window
// through the hooks; the page glue (TenderPages) and the main window call
// these.

#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

#include "model/AnnexRules.h"
#include "model/XmlBinding.h"

namespace TenderInfo {

using xmlbind::IXMLNode;

// Manifest categories shown on the tender files page.
inline constexpr int kTenderDocument = 0;
inline constexpr int kTenderAttachment = 20;

using model::Annex::ManifestEntry;
using model::Annex::manifestEntries;

// Rows of the information page (three, a fourth for KBDD) and the whole page
// built on the template's text; false when it lacks "veljk_zbxx_tbody".
QString tenderInfoRows(const IXMLNode& project);
bool buildTenderInfoPage(QString& html, const IXMLNode& project);

// Rows of the tender files page (documents, then attachments, whose files
// exist) and the page; false when the template lacks "veljk_FJLB".
QString tenderFilesRows(const IXMLNode& project, const IXMLNode& fileList, const QString& workDir);
bool buildTenderFilesPage(QString& html, const IXMLNode& project, const IXMLNode& fileList,
                          const QString& workDir);

// What ShowOpenedTender puts into the top bar, the status panes and the caption.
struct OpenedTenderTexts {
    QString xmmc, zbbh;              // bt1_lab_xmmc, bt1_lab_zbbh
    QString pane1, pane2, pane3;     // RzStatusPane1..3
    QString caption;                 // window caption
};
OpenedTenderTexts openedTenderTexts(const IXMLNode& project, const QString& appTitle);

// The extension as the file system sees it (".pdf"), empty when none.
QString fileExt(const QString& name);
// The save dialog's proposal for a link: NRMC, with the source's extension
// appended when NRMC's differs, made a safe file name.
QString proposedCopyName(const QString& sourceFile, const QString& nrmc);
// Replaces the target with a copy (an existing target stays as it was on
// failure); false with the reason when it failed.
bool copyOver(const QString& source, const QString& target, QString* error = nullptr);

// Names of the download-all copy: k、zb_<lot>_<name><ext> (or 、fj_).
QString downloadAllName(int k, const QString& prefix, const QString& lotName, const QString& baseName,
                        const QString& sourceFile);

struct WaitHooks {
    std::function<void(const QString&)> show;   // wait window with that text
    std::function<void()> hide;
    std::function<void()> pump;                 // pending events
};

// zbwj_HtPanelUrlClick: a link of the tender files page was clicked.
void copyOneFile(const QVariantMap& attributes, const QString& workDir);
// zbwj_btn_dlallClick without the lock (the caller holds it).
void downloadAll(const IXMLNode& project, const IXMLNode& fileList, const QString& workDir,
                 const WaitHooks& wait);
// actXZZBFJExecute: the attachments to a chosen folder.
void downloadAttachments(const IXMLNode& fileList, const QString& workDir);

} // namespace TenderInfo
