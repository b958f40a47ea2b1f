/*
 * Runs the page where a bill workbook is opened, checked, saved and exported. The constructor
 * builds the buttons and registers the page for contents of kind BillWorkbook. build() picks the
 * workbook and sheet description for one content and lot, hands them to the shared TFormGCLQD and
 * notes them in the form's veloffcie. save() and the save button read them back from there, so
 * build() has to come first. Saving also keeps gclqd.xml in step: the entry of a workbook that
 * passes the check is merged, that of a failing one removed.
 */
#include "content/WorkbookPage.h"

#include "model/ContentKind.h"
#include "boq/forms/FormGCLQD.h"
#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "content/ContentEditor.h"
#include "content/formTbnr.h"
#include "model/StoredPath.h"
#include "model/NodeWalk.h"
#include "model/XmlBinding.h"
#include "model/sheets/PricedBill.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

namespace {

void message(const QString& text, const QString& caption = QStringLiteral("提示"))
{
    platform::Prompter::instance().message(text, caption);
}

// The first POST whose BBH matches decides: if it holds no bill workbook the answer is null, and a
// later POST with the same id is not looked at.
IXMLNode lotEntry(const IXMLNode& c, const QString& lotId)
{
    for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
        if (childText(post, "BBH") != lotId)
            continue;
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
            if (model::contentKind(x) == model::ContentKind::BillWorkbook)
                return x;
        return nullptr;
    }
    return nullptr;
}

// Gives only a name relative to the work folder, with a fresh id; no file is created here.
QString newName(const char* ext)
{
    return QStringLiteral("resources/tb/") + ClientHelpers::NewGuidStr2() + QLatin1String(ext);
}

QString slashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString gflxOf(const IXMLNode& c)
{
    const IXMLNode data = c ? c->findChild(QStringLiteral("DATA")) : IXMLNode();
    const IXMLNode gclqd = data ? data->findChild(QStringLiteral("GCLQD")) : IXMLNode();
    return gclqd ? childText(gclqd, "GFLX") : QString();
}

// Enables the widget again however the handler ends.
struct Reenable {
    QWidget* w;
    ~Reenable()
    {
        if (w)
            w->setEnabled(true);
    }
};

} // namespace

TWorkbookPage::TWorkbookPage(TfrmContent* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("WorkbookPage"));
    QWidget* page = form->tp_xls_qd();
    RzPanel4 = new QWidget(page);
    RzPanel4->setObjectName(QStringLiteral("RzPanel4"));
    auto* row = new QHBoxLayout(RzPanel4);
    const auto add = [&](QPushButton*& b, const char* name, const char* caption, void (TWorkbookPage::*handler)()) {
        b = new QPushButton(QString::fromUtf8(caption), RzPanel4);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        // The handler is captured by value because the parameters of add are gone when the click
        // comes.
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    add(btnExpQD, "btnExpQD", "导出清单文件", &TWorkbookPage::btnExpQDClick);
    add(btnExpQDMB, "btnExpQDMB", "导出清单模板", &TWorkbookPage::btnExpQDMBClick);
    add(btnImpQD, "btnImpQD", "导入工程量清单文件", &TWorkbookPage::btnImpQDClick);
    add(rbn_qd_cksj, "rbn_qd_cksj", "查看数据", &TWorkbookPage::rbn_qd_cksjClick);
    add(tbn_qd_bcsj, "tbn_qd_bcsj", "保存数据", &TWorkbookPage::tbn_qd_bcsjClick);
    add(tbn_qd_jysj, "tbn_qd_jysj", "校验数据", &TWorkbookPage::tbn_qd_jysjClick);
    row->addStretch();
    // Only a box layout can take the row at the top; another kind of layout gets it wherever
    // addWidget() puts it.
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->insertWidget(0, RzPanel4);
    else if (page->layout())
        page->layout()->addWidget(RzPanel4);
    // Stays disabled until build() has set the content that the save button works on.
    RzPanel4->setEnabled(false);

    tp_xls = new QWidget(page);
    tp_xls->setObjectName(QStringLiteral("tp_xls"));
    tp_xls->hide();
    auto* xlsRow = new QHBoxLayout(tp_xls);
    btnExportXLS0 = new QPushButton(QStringLiteral("导出清单模板"), tp_xls);
    btnExportXLS0->setObjectName(QStringLiteral("btnExportXLS0"));
    btnExportXLS1 = new QPushButton(QStringLiteral("导出清单文件"), tp_xls);
    btnExportXLS1->setObjectName(QStringLiteral("btnExportXLS1"));
    xlsRow->addWidget(btnExportXLS0);
    xlsRow->addWidget(btnExportXLS1);
    connect(btnExportXLS0, &QPushButton::clicked, this, &TWorkbookPage::btnExportXLS0Click);
    connect(btnExportXLS1, &QPushButton::clicked, this, &TWorkbookPage::btnExportXLS1Click);

    // An editor of another type is not attached here, and then attachTo() must be called for the
    // page to serve its kind.
    if (auto* editor = dynamic_cast<TContentEditor*>(&form->editor()))
        attachTo(editor->core());
}

void TWorkbookPage::attachTo(TEditorCore& core)
{
    core.setKindBranch(model::ContentKind::BillWorkbook, this);
}

boq::forms::TFormGCLQD* TWorkbookPage::workbookForm() const
{
    // The main window puts the shared form into the page.
    return m_qd ? m_qd : m_form->tp_xls_qd()->findChild<boq::forms::TFormGCLQD*>();
}

QString TWorkbookPage::workDir() const
{
    return m_form->workDir();
}

QString TWorkbookPage::existing(const QString& url) const
{
    // One empty answer stands for a blank name, no work folder, a path that does not resolve and a
    // file that is not there, so callers test only isEmpty().
    if (url.trimmed().isEmpty() || workDir().isEmpty())
        return {};
    const QString file = xmlbind::resolveStoredPath(workDir(), url);
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

// --- page build -------------------------------------------------------------------------

bool TWorkbookPage::build(TEditorCore& core, const QString& ABId, const IXMLNode& dir, const IXMLNode& c)
{
    core.page().page = QStringLiteral("tp_xls_qd");
    RzPanel4->setEnabled(true);
    boq::forms::TFormGCLQD* qd = workbookForm();
    const QString work = workDir();
    TvelOffice& office = m_form->veloffcie;
    office.SetWorkDir(work);
    QString book, sheet;
    if (qd) {
        auto& p = qd->props();
        p.FqdJYBZ = 1;
        p.qdID = childText(c, "ID");
        p.qdXMBH = childText(m_form->project(), "ID");
        p.qdGYSBH = childText(m_form->project(), "BMGYSXH");
        p.qdGFLX = gflxOf(c);
        p.qdBBH = ABId;
    }
    // For any other LX no files are chosen, and docfile and qdpzwj are emptied below instead of
    // keeping those of the page before.
    if (childText(c, "LX") == QLatin1String("1")) {
        if (const IXMLNode x = lotEntry(c, ABId)) {
            book = slashes(childText(x, "NRZ"));
            sheet = slashes(childText(x, "PZWJ"));
        }
        // A tender workbook outside the work folder counts as none.
        QString nr = slashes(childText(c, "NR"));
        if (!nr.trimmed().isEmpty() && xmlbind::resolveStoredPath(work, nr).isEmpty())
            nr.clear();
        // The name without its last suffix is the key into gManifestFiles: "resources/a1.xls"
        // looks up "a1". It is taken after the clearing above, so a tender workbook that was
        // dropped gives an empty key.
        const QString stem = QFileInfo(nr).completeBaseName();
        const QMap<QString, QString> manifest = m_form->bid() ? m_form->bid()->gManifestFiles : QMap<QString, QString>{};
        QString down, up;
        int tag = 0;
        // Three cases in order of preference: the lot's own stored workbook, else the tender's
        // workbook, else new names only. A stored name whose file has vanished falls through to
        // the second or third case.
        if (!existing(book).isEmpty()) {
            if (existing(sheet).isEmpty())
                sheet = newName(".xml");
            // The stored workbook is both the file read and the file written; in the tender's case
            // the two come from separate CloneFile() calls.
            down = up = existing(book);
            // btnExportXLS1Click() accepts tag 1, set here, and tag 2, set after a successful
            // save; tag 0 has nothing to export.
            tag = 1;
        } else if (!nr.trimmed().isEmpty()) {
            QString description;
            if (manifest.contains(stem)) {
                description = slashes(manifest.value(stem));
                if (existing(description).isEmpty()) {
                    message(kWorkbookDescriptionMissing);
                    description = newName(".xml");
                }
            } else {
                message(kWorkbookDescriptionUnknown);
                description = newName(".xml");
            }
            sheet = office.CloneFile(description, !existing(description).isEmpty());
            down = QDir(work).filePath(office.CloneFile(nr, true));
            book = office.CloneFile(nr, false);
            up = QDir(work).filePath(book);
        } else {
            // Nothing exists to start from, so the download name stays empty and only the upload
            // name is given.
            book = newName(".xls");
            sheet = newName(".xml");
            up = QDir(work).filePath(book);
        }
        if (qd) {
            auto& p = qd->props();
            // qdOpenFile() takes no arguments, so the paths have to be in the props before it is
            // called.
            p.qdDownFileName = down;
            p.qdUpFileName = up;
            p.qdSheetInfoFile = QDir(work).filePath(sheet);
            qd->qdOpenFile();
            qd->Tag = tag;
            p.FmbXlsFile = nr.isEmpty() ? QString() : QDir(work).filePath(nr);
            const QString mb = slashes(manifest.value(stem));
            // Without a manifest entry for the stem the description path stays empty.
            p.FmbXmlFile = stem.isEmpty() || mb.isEmpty() ? QString() : xmlbind::resolveStoredPath(work, mb);
        }
    }
    // What save() later stores: docfile becomes NRZ and qdpzwj becomes PZWJ, while icontent tells
    // it which content they belong to. book and sheet are the stored names here, not the full
    // paths given to the form.
    office.docfile = book;
    office.qdpzwj = sheet;
    office.icontent = c;
    office.ixmldir = dir;
    office.packageid = ABId;
    // Cleared first, so a lot that is not among the packages leaves null and not the package of an
    // earlier page.
    office.ixmlpkg = nullptr;
    for (const IXMLNode& p : xmlbind::items(m_form->project(), "PACKAGES", "PACKAGE"))
        if (childText(p, "ID") == ABId)
            office.ixmlpkg = p;
    return true;
}

bool TWorkbookPage::save(TEditorCore& core, const IXMLNode& c, Entry& entry)
{
    Q_UNUSED(core);
    const IXMLNode held = m_form->veloffcie.icontent;
    // The held paths belong to the content last built. For another ID the entry is left untouched,
    // since it would otherwise receive a different content's workbook.
    if (!held || childText(held, "ID") != childText(c, "ID"))
        return false;
    entry.NRLB = QStringLiteral("7");
    const TvelOffice& office = m_form->veloffcie;
    // A name from newName() such as "resources/tb/x.xls" is already relative and is stored as it
    // is; only an absolute path is converted.
    entry.NRZ = QDir::isAbsolutePath(office.docfile) ? office.getUrlPath(office.docfile) : office.docfile;
    entry.PZWJ = office.qdpzwj;
    return true;
}

// --- buttons ----------------------------------------------------------------------------

IXMLNode TWorkbookPage::heldContent() const
{
    const IXMLNode c = m_form->veloffcie.icontent;
    return model::contentKind(c) == model::ContentKind::BillWorkbook ? c : IXMLNode();
}

// Used on both outcomes of the check, so the directory is saved for a failing workbook too.
void TWorkbookPage::saveDirectory()
{
    m_form->ContentChanged = true;
    m_form->editor().SaveWordExecuteEx(m_form->gCurDirectoryId, m_form->gCurPackageId);
}

void TWorkbookPage::tbn_qd_bcsjClick()
{
    tbn_qd_bcsj->setEnabled(false);
    // Placed before the first return, so the button comes back on each way out, the early ones
    // included.
    Reenable again{tbn_qd_bcsj};
    boq::forms::TFormGCLQD* qd = workbookForm();
    const IXMLNode c = heldContent();
    if (!qd || !c)
        return;
    auto& p = qd->props();
    const QString lot = m_form->veloffcie.packageid;
    // A passing workbook is handed over to gclqd.xml; a failing one loses its entry there, but its
    // file is still written below.
    if (qd->checkBidData()) {
        // qdUpLocalFile() reports through this text, and empty means failure. Without the
        // clearing, the text of an earlier save would pass for the result of this one.
        p.qdGCLQDXML.clear();
        qd->qdUpLocalFile();
        if (p.qdGCLQDXML.isEmpty()) {
            message(kWorkbookSaveError);
            return;
        }
        model::sheets::BillTarget target;
        target.projectId = childText(m_form->project(), "ID");
        target.supplierNo = childText(m_form->project(), "BMGYSXH");
        target.contentId = childText(c, "ID");
        target.gflx = gflxOf(c);
        target.workbookFile = slashes(p.qdUpFileName);
        target.packageId = lot;
        QString error;
        // gclqd.xml stays as it was and the page keeps its tag.
        if (!model::sheets::mergeHandOver(workDir(), target, p.qdGCLQDXML, &error)) {
            LogInfo(QStringLiteral("gclqd.xml: ") + error);
            message(kWorkbookSaveError);
            return;
        }
        saveDirectory();
        // Reached only when the merge succeeded.
        qd->Tag = 2;
        return;
    }
    QString error;
    // An entry that stays would let the bid be built from a failing workbook.
    if (!model::sheets::removeBillEntry(workDir(), childText(c, "ID"), lot, &error)) {
        LogInfo(QStringLiteral("gclqd.xml: ") + error);
        message(kWorkbookSaveError);
    }
    // One answer: the workbook was written (a workbook without its sheet
    // description is too, and fails the check) or nothing was.
    bool written = false;
    qd->qdSaveAsFile(p.qdUpFileName, &written);
    saveDirectory();
    message(written ? kWorkbookSavedWithErrors : kWorkbookSaveFailed);
}

void TWorkbookPage::tbn_qd_jysjClick()
{
    boq::forms::TFormGCLQD* qd = workbookForm();
    if (!qd)
        return;
    RzPanel4->setEnabled(false);
    // Paints the disabled row at once; a plain update would wait for the event loop, which does
    // not run again until this handler gives control back.
    RzPanel4->repaint();
    Reenable again{RzPanel4};
    qd->zavCheckData(qd->props().qdUpFileName, qd->props().qdSheetInfoFile);
}

void TWorkbookPage::btnImpQDClick()
{
    if (boq::forms::TFormGCLQD* qd = workbookForm())
        qd->qdImportXLS();
}

void TWorkbookPage::rbn_qd_cksjClick()
{
    if (boq::forms::TFormGCLQD* qd = workbookForm())
        qd->qdShowData();
}

QString TWorkbookPage::chooseTarget() const
{
    QString file = platform::Prompter::instance().chooseSaveFile(QString(), QString(), kWorkbookSaveFilter);
    // "list" becomes "list.xls", while "list.xlsx" keeps its suffix. An empty answer, as from a
    // cancelled dialog, stays empty and the callers stop on it.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xls");
    return file;
}

void TWorkbookPage::copyTo(const QString& source, const QString& target)
{
    QString error;
    // The earlier file stays whole when the copy fails.
    if (!platform::replaceFileWithCopy(source, target, &error)) {
        LogInfo(QStringLiteral("workbook export: ") + error);
        message(kWorkbookExportFailed);
    }
}

void TWorkbookPage::btnExpQDClick()
{
    boq::forms::TFormGCLQD* qd = workbookForm();
    if (!qd)
        return;
    const QString target = chooseTarget();
    if (target.isEmpty())
        return;
    // The export is the workbook file: it failed only when none was written.
    bool written = false;
    // The form writes the target itself here, while the two exports below copy a file that is
    // already on disk.
    qd->qdSaveAsFile(target, &written);
    if (!written)
        message(kWorkbookExportFailed);
}

void TWorkbookPage::btnExpQDMBClick()
{
    const IXMLNode c = heldContent();
    const QString target = chooseTarget();
    if (target.isEmpty())
        return;
    // No held bill workbook, a blank NR and a missing file all lead to the same message.
    const QString templ = c ? existing(childText(c, "NR")) : QString();
    if (templ.isEmpty()) {
        message(kWorkbookNoTemplate);
        return;
    }
    copyTo(templ, target);
}

void TWorkbookPage::btnExportXLS0Click()
{
    btnExpQDMBClick();
}

void TWorkbookPage::btnExportXLS1Click()
{
    boq::forms::TFormGCLQD* qd = workbookForm();
    // Only a reopened or successfully saved workbook counts; a page just opened from the tender's
    // workbook has tag 0 and is turned away.
    if (!qd || (qd->Tag != 1 && qd->Tag != 2)) {
        message(kWorkbookNotImported);
        return;
    }
    const QString target = chooseTarget();
    if (target.isEmpty())
        return;
    // docfile may be relative to the work folder; existing() makes it a full path and confirms
    // that the file is still there.
    const QString doc = existing(m_form->veloffcie.docfile);
    if (doc.isEmpty()) {
        message(kWorkbookExportFailed);
        return;
    }
    copyTo(doc, target);
}

} // namespace content
