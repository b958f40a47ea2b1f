/*
 * Builds the bill pages of the workbench form and answers the node editor's build and save calls
 * for two content kinds. For a priced bill, build18 picks or names a work file, records it in the
 * form's veloffcie holder and queues startQuarvel, which blocks until the external program ends.
 * That program's messages reach WndProc meanwhile and trigger a save, which reads the holder and,
 * once a finished bill is announced, has getQuarvelPdf unpack its PDF. For a bill database,
 * build17 finds or makes the file and save only stores its name.
 */
#include "content/BillPages.h"
#include "model/ContentKind.h"

#include "boq/pricedbill/BidBillDatabase.h"
#include "common/ClientHelpers.h"
#include "common/PackagePassword.h"
#include "common/QuarvelLink.h"
#include "common/forms/frmWait.h"
#include "common/log4me.h"
#include "common/velCommon.h"
#include "common/zip/ZipArchive.h"
#include "docgen/forms/PDFiumMainFrame.h"
#include "content/ContentEditor.h"
#include "content/formTbnr.h"
#include "model/Annex.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "model/XmlBinding.h"
#include "platform/FileReplace.h"
#include "platform/MessageChannel.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "bid/OpenBidState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using xmlbind::childText;
using xmlbind::IXMLNode;

namespace content {

namespace {

void message(const QString& text, const QString& caption = {})
{
    platform::Prompter::instance().message(text, caption);
}

// The lot's first post and in it the first item of the kind; null when
// there is none.
IXMLNode lotEntry(const IXMLNode& c, const QString& lotId, model::ContentKind kind)
{
    for (const IXMLNode& post : xmlbind::items(c, "POSTDATA", "POST")) {
        if (childText(post, "BBH") != lotId)
            continue;
        for (const IXMLNode& x : xmlbind::items(post, "XXNRS", "XXNR"))
            if (model::contentKind(x) == kind)
                return x;
        // Only the first POST of the lot counts: when it lacks the kind, the result is null even
        // if a later POST has the same BBH.
        return nullptr;
    }
    return nullptr;
}

// Gives a url path relative to the work folder with a new id between folder and suffix, so that a
// new file does not take the name of an earlier one.
QString newName(const char* folder, const char* ext)
{
    return QLatin1String(folder) + ClientHelpers::NewGuidStr2() + QLatin1String(ext);
}

// The quoted argument text of the start: a blank before the first value,
// a blank inside the first two quotes; the program trims them.
QString argumentText(const QString& source, const QString& output, qint64 handle)
{
    // One arg call replaces the three markers in a single pass; chained calls would also replace a
    // %2 that happens to stand in a path. For a.tkzj, b.tkzj and 7 the text is a blank, then "
    // a.tkzj"  " b.tkzj" "7".
    return QStringLiteral(" \" %1\"  \" %2\" \"%3\"").arg(source, output, QString::number(handle));
}

} // namespace

// --- pages ------------------------------------------------------------------------------

TBillPages::TBillPages(TfrmContent* form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("BillPages"));
    // The program's folder, as every other file beside the program is found.
    const QDir appDir(platform::programDir());
    gBoqToolExe = appDir.filePath(QStringLiteral("tool/qd/quarvel"));
    gDbTemplateFile = appDir.filePath(QStringLiteral("db/bid.sdb"));
    gTempDir = ClientHelpers::GetTempDir();

    tp_sdbex_pnltool = new QWidget(form->tp_sdb_ex);
    tp_sdbex_pnltool->setObjectName(QStringLiteral("tp_sdbex_pnltool"));
    auto* tools = new QHBoxLayout(tp_sdbex_pnltool);
    tp_sdbex_hint = new QLabel(tp_sdbex_pnltool);
    tp_sdbex_hint->setObjectName(QStringLiteral("tp_sdbex_hint"));
    const QString hint = QStringLiteral("请先导出招标清单文件，使用清单投标工具编辑完后，再导入投标清单文件，最后再查看投标清单内容，确认是否有误 ");
    tp_sdbex_hint->setText(hint);
    tools->addWidget(tp_sdbex_hint, 1);
    // The hint scrolls: one character moves to the end every step.
    auto* scroll = new QTimer(tp_sdbex_hint);
    // Turns ABCD into BCDA; the label's own text is the only state, so no position is kept. The
    // label is the timer's parent as well as the connection's context, so the timer goes with it.
    connect(scroll, &QTimer::timeout, tp_sdbex_hint, [label = tp_sdbex_hint] {
        if (!label->isVisible())
            return;
        const QString t = label->text();
        label->setText(t.mid(1) + t.left(1));
    });
    scroll->start(300);
    for (const char* caption : {"导出招标清单文件", "导入投标清单文件", "查看投标清单内容"})
        tools->addWidget(new QPushButton(QString::fromUtf8(caption), tp_sdbex_pnltool));
    form->tp_sdb_ex->layout()->addWidget(tp_sdbex_pnltool);
    static_cast<QVBoxLayout*>(form->tp_sdb_ex->layout())->addStretch();

    tp_sdbexpdf_btnReEdit = new QPushButton(QStringLiteral("重新编辑投标清单文件"), form->tp_sdb_Ex_Pdf);
    tp_sdbexpdf_btnReEdit->setObjectName(QStringLiteral("tp_sdbexpdf_btnReEdit"));
    tp_sdbexpdf_pdfViewer = new TPDFiumMainFrame(form->tp_sdb_Ex_Pdf);
    tp_sdbexpdf_pdfViewer->setObjectName(QStringLiteral("tp_sdbexpdf_pdfViewer"));
    tp_sdbexpdf_pdfViewer->frmInit();
    m_viewer = tp_sdbexpdf_pdfViewer;
    form->tp_sdb_Ex_Pdf->layout()->addWidget(tp_sdbexpdf_btnReEdit);
    form->tp_sdb_Ex_Pdf->layout()->addWidget(tp_sdbexpdf_pdfViewer);
    connect(tp_sdbexpdf_btnReEdit, &QPushButton::clicked, this, &TBillPages::tp_sdbexpdf_btnReEditClick);

    tp_sdb_file = new QLabel(form->tp_sdb);
    tp_sdb_file->setObjectName(QStringLiteral("tp_sdb_file"));
    form->tp_sdb->layout()->addWidget(tp_sdb_file);
    // The form receives addresses, not copies: an assignment to gBidBillDbFile in a later build is
    // visible through the pointer at once.
    form->setBillDatabase(&dm, &gBidBillDbFile);

    m_receiver = new platform::MessageReceiver(this);
    // An id of 0 means there is no channel. The pages are built all the same, but WndProc then
    // gets no notification that could trigger a save.
    if (m_receiver->listen() == 0)
        LogInfo(QStringLiteral("bill pages: no message channel"));
    connect(m_receiver, &platform::MessageReceiver::messageReceived, this, &TBillPages::WndProc);

    if (auto* editor = dynamic_cast<TContentEditor*>(&form->editor()))
        attachTo(editor->core());
}

TBillPages::~TBillPages()
{
    // Pairs with frmInit in the constructor. If the viewer has already been deleted, the QPointer
    // is null and nothing is left to undo.
    if (m_viewer)
        m_viewer->frmUnInit();
}

QPdfDocument* TBillPages::billPdf() const
{
    return m_viewer ? m_viewer->document() : nullptr;
}

void TBillPages::attachTo(TEditorCore& core)
{
    m_core = &core;
    core.setKindBranch(model::ContentKind::BillDatabase, this);
    core.setKindBranch(model::ContentKind::PricedBill, this);
}

// Asks the form for its editor on every call and falls back to the core last given to attachTo
// when that editor is not a TContentEditor.
TEditorCore* TBillPages::core() const
{
    if (auto* editor = dynamic_cast<TContentEditor*>(&m_form->editor()))
        return &editor->core();
    return m_core;
}

qint64 TBillPages::windowHandle() const
{
    return m_receiver->channelId();
}

QString TBillPages::workDir() const
{
    return m_form->workDir();
}

// Turns a stored url path into a full path, or into an empty string when the url is blank, no work
// folder is set or no regular file is there. Callers therefore use isEmpty() as their test for
// existence; a folder does not pass it.
QString TBillPages::existing(const QString& url) const
{
    if (url.trimmed().isEmpty() || workDir().isEmpty())
        return {};
    const QString file = xmlbind::resolveStoredPath(workDir(), url);
    return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

// The old document is closed first, so a file that fails to load does not leave the previous bill
// on show. The failure is only logged, which lets the page build or save go on.
void TBillPages::loadPdf(const QString& file)
{
    if (!m_viewer)
        return;
    m_viewer->closeDocument();
    try {
        m_viewer->LoadFile(file);
    } catch (const std::exception&) {
        LogInfo(QStringLiteral("bill PDF not shown: ") + file);
    }
}

void TBillPages::closePdf()
{
    if (m_viewer)
        m_viewer->closeDocument();
}

void TBillPages::showPage(QWidget* page)
{
    m_form->WMSelectContentPage(static_cast<quint32>(m_form->pageIndex(page)));
}

// attachTo registers this branch for two kinds only, so whatever is not the bill database is the
// priced bill.
bool TBillPages::build(TEditorCore& core, const QString& ABId, const IXMLNode& dir, const IXMLNode& c)
{
    return model::contentKind(c) == model::ContentKind::BillDatabase ? build17(core, ABId, dir, c) : build18(core, ABId, dir, c);
}

// --- kind "18": the priced bill made in the cost workbench -------------------------------

bool TBillPages::build18(TEditorCore& core, const QString& ABId, const IXMLNode& dir, const IXMLNode& c)
{
    core.page().page = QStringLiteral("tp_sdb_ex");
    // The state of an earlier content is reset before anything is looked up; a leftover
    // gBoqBillReady would make the next save fetch a PDF although no bill was generated for this
    // content.
    gBoqBillReady = false;
    gBidBillDbFile.clear();
    QString work;
    bool pdfPresent = false;
    if (childText(c, "LX") == QLatin1String("1")) {
        if (const IXMLNode x = lotEntry(c, ABId, model::ContentKind::PricedBill)) {
            const QString nrz = childText(x, "NRZ"), pdf = childText(x, "ZHWJ"), pzwj = childText(x, "PZWJ");
            // Three cases: with NRZ and both files present, the finished PDF is shown; with the
            // work file but no complete result, the work file is kept for further editing; without
            // the work file, even if a PDF exists, the entry is removed from the XML and the
            // change is flagged.
            if (!nrz.isEmpty() && !existing(pdf).isEmpty() && !existing(pzwj).isEmpty()) {
                pdfPresent = true;
                work = pzwj;
                loadPdf(existing(pdf));
            } else if (!existing(pzwj).isEmpty()) {
                work = pzwj;
            } else {
                x->parentNode()->removeChild(x);
                core.ContentChanged = true;
            }
        }
        core.page().page = pdfPresent ? QStringLiteral("tp_sdb_Ex_Pdf") : QStringLiteral("tp_ListHtml");
    }
    // Without an entry to look up the work file still needs a name of its
    // own: the work folder itself is no output.
    if (existing(work).isEmpty())
        work = newName("resources/tb/", ".tkzj");
    // save, holds and the re-edit button rely on these fields. Content and lot are stored along
    // with the file name so that save can tell whether the name belongs to what it is saving.
    m_form->veloffcie.docfile = work;
    m_form->veloffcie.icontent = c;
    m_form->veloffcie.ixmldir = dir;
    m_form->veloffcie.packageid = ABId;
    // Cleared first, so a lot without a matching PACKAGE does not keep the previous lot's node.
    // With duplicate IDs the last match wins.
    m_form->veloffcie.ixmlpkg = nullptr;
    for (const IXMLNode& p : xmlbind::items(m_form->project(), "PACKAGES", "PACKAGE"))
        if (childText(p, "ID") == ABId)
            m_form->veloffcie.ixmlpkg = p;
    if (!pdfPresent) {
        // Started once the build has returned and its page is chosen: the
        // saves of the notifications need the whole page.
        const QString nr = childText(c, "NR");
        // The comparison below relies on the order of StartResult: NotStarted and Ran lead to the
        // list page, while Tool and Sources leave the page as it is.
        QMetaObject::invokeMethod(
            this,
            [this, work, nr] {
                // Queued a second time from inside the first queued call: events that the caller
                // posts after build returns, such as its page selection, then stand ahead of the
                // start. startQuarvel blocks until the program ends, so they should not be left
                // behind it.
                QMetaObject::invokeMethod(
                    this,
                    [this, work, nr] {
                        // A bill whose PDF came back stays on show.
                        if (startQuarvel(work, nr) >= StartResult::NotStarted && !m_billShown)
                            showPage(m_form->tp_ListHtml);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Checks first, then hands over: without the tool or without a source file it reports and returns
// before the hand-off state is touched. Otherwise it disables the main window, blocks until the
// program ends and enables the window again, whether the program ran or not. Saving happens not
// here but in WndProc, on the messages that come in during the wait.
TBillPages::StartResult TBillPages::startQuarvel(const QString& workFile, const QString& nr)
{
    if (!QFileInfo(gBoqToolExe).isFile()) {
        message(QStringLiteral("投标清单工具不存在，请重新安装客户端程序！"));
        return StartResult::Tool;
    }
    const QString workPath = workFile.isEmpty() ? QString() : xmlbind::resolveStoredPath(workDir(), workFile);
    const QString tender = existing(nr);
    if ((workPath.isEmpty() || !QFileInfo(workPath).isFile()) && tender.isEmpty()) {
        message(QStringLiteral("投标清单文件不存在，请重新下载招标文件制作！"));
        return StartResult::Sources;
    }
    gBoqWorkFile = workPath;
    gBoqBillReady = false;
    m_billShown = false;
    // On a first run the work file does not exist yet, so the tender's package is the source and
    // the work path only the output. On a later run both are the same file, which continues the
    // bill already begun.
    const QString source = QFileInfo(gBoqWorkFile).isFile() ? gBoqWorkFile : tender;
    QDir().mkpath(QFileInfo(gBoqWorkFile).absolutePath());
    m_lastArguments = argumentText(source, gBoqWorkFile, windowHandle());
    LogInfo(QStringLiteral("strParam:") + m_lastArguments);

    QWidget* mainWindow = m_form->window();
    // Held in a QPointer because events run before and during the wait may delete the window; the
    // check after the run then skips it.
    const QPointer<TfrmWait> wait = m_form->waitWindow();
    if (wait) {
        wait->setMessage(QStringLiteral("请制作完成投标清单文件后关闭“投标清单文件制作系统”"));
        wait->resize(630, 160);
        wait->repaint();
        wait->show();
    }
    QApplication::processEvents();
    mainWindow->setEnabled(false);
    // Set only around the blocking call, since WndProc drops messages that arrive outside it.
    m_waiting = true;
    const bool started = velCommon::RunProgramAndWait(gBoqToolExe, m_lastArguments);
    m_waiting = false;
    // The window is the user's again before anything is said.
    if (wait) {
        wait->resize(395, 127);
        wait->hide();
    }
    mainWindow->setEnabled(true);
    QApplication::processEvents();
    if (!started)
        message(QStringLiteral("App not found"));
    return started ? StartResult::Ran : StartResult::NotStarted;
}

// Closes the shown PDF, resets the ready flag and starts the program on the lot's existing work
// file. If that file is gone, a new name is taken and startQuarvel falls back to the tender file
// in NR. The start is direct, not queued as in build18, because the page has already been built
// when its button is clicked.
void TBillPages::tp_sdbexpdf_btnReEditClick()
{
    const IXMLNode c = m_form->veloffcie.icontent;
    if (!c || model::contentKind(c) != model::ContentKind::PricedBill)
        return;
    closePdf();
    showPage(m_form->tp_sdb_ex);
    gBoqBillReady = false;
    gBidBillDbFile.clear();
    if (childText(c, "LX") != QLatin1String("1"))
        return;
    QString work;
    if (const IXMLNode x = lotEntry(c, m_form->gCurPackageId, model::ContentKind::PricedBill))
        if (!existing(childText(x, "PZWJ")).isEmpty())
            work = childText(x, "PZWJ");
    if (work.isEmpty())
        work = newName("resources/tb/", ".tkzj");
    // The holder needs the name before the start, because a notification during the wait makes
    // save read docfile.
    m_form->veloffcie.docfile = work;
    startQuarvel(work, childText(c, "NR"));
}

// Both events lead to a save through the form's editor, which comes back to save below for this
// content. Only kEventGenerated sets gBoqBillReady and so makes that save fetch the PDF as well.
void TBillPages::WndProc(const QString& name, qint64 wParam, qint64 lParam)
{
    Q_UNUSED(wParam);
    if (name != QLatin1String(QuarvelLink::kMessageName))
        return;
    if (!m_waiting) {
        // Only the child we wait for may make us save.
        LogInfo(QStringLiteral("bill notification ignored: no hand-off waits (lParam %1)").arg(lParam));
        return;
    }
    if (lParam != QuarvelLink::kEventSaved && lParam != QuarvelLink::kEventGenerated)
        return;
    if (m_form->bid())
        m_form->bid()->isLocked = false;
    m_form->host()->setLocked(false);
    if (TEditorCore* c = core())
        c->gBoqNotice = static_cast<int>(lParam);
    gBoqBillReady = lParam == QuarvelLink::kEventGenerated;
    // A std::exception from the save is logged and goes no further, so the acknowledgement below
    // is still sent.
    try {
        m_form->editor().SaveWordExecuteEx(m_form->gCurDirectoryId, m_form->gCurPackageId);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("bill notification save: ") + QString::fromUtf8(e.what()));
    }
    if (!QuarvelLink::AcknowledgeQuarvelMessage())
        LogInfo(QStringLiteral("bill notification: the link record cannot be reached"));
    if (lParam == QuarvelLink::kEventGenerated) {
        // save clears gBoqBillReady only once the PDF has been copied, so a flag still set here
        // means that none came back. In that case the call queued by build18 moves on to the list
        // page after the program ends.
        m_billShown = !gBoqBillReady;   // the save took its PDF
        showPage(m_form->tp_sdb_Ex_Pdf);
    }
}

// Compares the ID texts, so a different node object for the same content matches too. With nothing
// held the answer is false.
bool TBillPages::holds(const IXMLNode& c) const
{
    const IXMLNode held = m_form->veloffcie.icontent;
    return held && childText(held, "ID") == childText(c, "ID");
}

// Fills the entry with url paths relative to the work folder and returns false when there is no
// usable file. For a priced bill the work file alone is enough for true; the bill and its PDF are
// added only when the PDF could be taken from a generated bill.
bool TBillPages::save(TEditorCore& core, const IXMLNode& c, Entry& entry)
{
    // Only what the page build put there for this content and lot: the
    // holder may still name another content's or another lot's file.
    const bool mine = holds(c) && m_form->veloffcie.packageid == core.page().lotId;
    const QString docfile = mine ? m_form->veloffcie.docfile : QString();
    if (model::contentKind(c) == model::ContentKind::BillDatabase) {
        // A bill database that did not open is no answer.
        if (existing(docfile).isEmpty())
            return false;
        entry.NRLB = QStringLiteral("17");
        entry.NRZ = docfile;
        return true;
    }
    if (existing(docfile).isEmpty())
        return false;
    entry.NRLB = QStringLiteral("18");
    entry.PZWJ = docfile;
    // The generated bill is looked for beside the work file under the same base name: A1.tkzj
    // leads to A1.tbqdwj in the same folder. completeBaseName cuts only the last suffix, so
    // A.1.tkzj gives A.1.tbqdwj.
    const QString bill = gBoqWorkFile.isEmpty()
                             ? QString()
                             : QFileInfo(gBoqWorkFile).path() + QLatin1Char('/')
                                   + QFileInfo(gBoqWorkFile).completeBaseName() + QStringLiteral(".tbqdwj");
    if (!gBoqBillReady || bill.isEmpty() || !QFileInfo(bill).isFile())
        return true;
    const QString pdfUrl = newName("resources/tb/", ".pdf");
    const QString pdfFile = QDir(workDir()).filePath(pdfUrl);
    if (getQuarvelPdf(bill, pdfFile)) {
        entry.NRZ = QStringLiteral("resources/tb/") + QFileInfo(bill).fileName();
        entry.ZHWJ = pdfUrl;
        // Cleared only on success, so that a later save does not unpack the same bill again and
        // WndProc can read the outcome from the flag.
        gBoqBillReady = false;
        loadPdf(pdfFile);
    } else {
        LogInfo(QStringLiteral("保存清单投标PDF文件失败:") + gBoqWorkFile);
        message(QStringLiteral("保存清单投标PDF文件出错！没有找到清单PDF文件！"));
    }
    return true;
}

// Unpacks the package into a temporary folder of its own, finds in the manifest the one file whose
// WJLB is 207 and copies it to ApdfFile. The package's suffix decides which manifest name is
// expected. The result is true only after the copy has succeeded.
bool TBillPages::getQuarvelPdf(const QString& AzipFile, const QString& ApdfFile)
{
    const QString lower = AzipFile.toLower();
    QString manifestName;
    if (lower.endsWith(QLatin1String(".tbqdwj")))
        manifestName = QStringLiteral("filelisttbwj.xml");
    else if (lower.endsWith(QLatin1String(".tkzj")))
        manifestName = QStringLiteral("filelistkzj.xml");
    else if (!lower.endsWith(QStringLiteral(".投标清单文件")) && !lower.endsWith(QStringLiteral(".招标清单文件"))) {
        message(QStringLiteral("解压投标清单文件出错！"), QStringLiteral("提示"));
        return false;
    }
    // The folder holds the bid's bill in the clear: it goes when we are done.
    const QString folder = QDir(gTempDir).filePath(ClientHelpers::NewGuidStr2());
    // Declared before the folder is made, so that each return below, a failed mkpath included,
    // removes whatever was created or unpacked.
    struct Remove {
        QString folder;
        ~Remove() { QDir(folder).removeRecursively(); }
    } remove{folder};
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const ziplayer::ZipResult r = ziplayer::extractAll(AzipFile, folder, {}, {}, common::PackagePassword());
    // For file trouble the user sees the code and text and can act on them; the other failures
    // show a general damage message, and their detail goes to the log only.
    switch (r.status) {
    case ziplayer::ZipStatus::Ok:
        break;
    case ziplayer::ZipStatus::FileFailure:
    case ziplayer::ZipStatus::Missing:
    case ziplayer::ZipStatus::Cancelled:
        message(QStringLiteral("解压文件失败！请查看临时文件是否被占用、或者重新启动电脑！\r\n[%1]:%2").arg(r.code).arg(r.message),
                QStringLiteral("提示"));
        return false;
    default:
        LogInfo(QStringLiteral("bill package refused: ") + r.message);
        message(QStringLiteral("文件部份内容已被损害！"), QStringLiteral("提示"));
        return false;
    }
    const QString manifest = QDir(folder).filePath(manifestName);
    if (manifestName.isEmpty() || !QFileInfo(manifest).isFile()) {
        message(QStringLiteral("投标清单文件格式内部错误,不存在filelist.xml文件!"), QStringLiteral("错误"));
        return false;
    }
    QString taken;
    try {
        const model::Annex::IXMLANNEX annex = model::Annex::LoadANNEX(manifest);
        const xmlbind::StoredPathRoot root(folder);
        for (int i = 0; i < annex->Count(); ++i) {
            const model::Annex::IXMLFILE_ entry = annex->Item(i);
            if (entry->WJLB() != 207)
                continue;
            bool isFile = false;
            const QString file = root.resolve(entry->WJM(), &isFile);
            if (!isFile)
                break;
            // A second usable entry makes the choice ambiguous, so the package is refused instead
            // of the first one being taken.
            if (!taken.isEmpty()) {
                message(QStringLiteral("投标清单文件格式错误,存在多个清单投标PDF文件！"), QStringLiteral("提示"));
                return false;
            }
            taken = file;
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("bill package manifest: ") + QString::fromUtf8(e.what()));
        return false;
    }
    if (taken.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(ApdfFile).absolutePath());
    QString error;
    // The copy has to finish within this scope: taken lies in the temporary folder, which the
    // guard deletes on return.
    if (!platform::replaceFileWithCopy(taken, ApdfFile, &error)) {
        LogInfo(QStringLiteral("bill PDF copy: ") + error);
        return false;
    }
    return true;
}

// --- kind "17": the bid's bill database ---------------------------------------------------

bool TBillPages::build17(TEditorCore& core, const QString& ABId, const IXMLNode& dir, const IXMLNode& c)
{
    core.page().page = QStringLiteral("tp_sdb");
    m_form->FrameTBWJXX()->ResetQDXX();
    QString path;
    if (childText(c, "LX") == QLatin1String("1")) {
        if (const IXMLNode x = lotEntry(c, ABId, model::ContentKind::BillDatabase))
            path = childText(x, "NRZ");
        // A database that already exists is reused with its contents. Only when it is missing is a
        // new one made from the tender file and the template, under a new name in
        // resources/gclqd/.
        if (existing(path).isEmpty()) {
            path = newName("resources/gclqd/", ".sdb");
            const QString tender = existing(childText(c, "NR"));
            QString error;
            if (tender.isEmpty()
                || !boq::MakeBidBillDatabase(dm.conSDB, tender, gDbTemplateFile, QDir(workDir()).filePath(path),
                                             gTempDir, &error)) {
                LogInfo(QStringLiteral("bid bill database: ") + (tender.isEmpty() ? childText(c, "NR") : error));
                message(QStringLiteral("连接数据库出错！不能打开文件！"), QStringLiteral("提示"));
                // The holder keeps nothing of an earlier page for this content.
                if (holds(c))
                    m_form->veloffcie.docfile.clear();
                return false;
            }
            // The making worked through dm.conSDB; that connection is dropped before the frame is
            // initialised below.
            dm.disconnectSDB();
        }
        // Reached only with a database found or just made, so the holder does not get the name of
        // a file whose making failed.
        m_form->veloffcie.docfile = path;
        m_form->veloffcie.icontent = c;
        m_form->veloffcie.ixmldir = dir;
        m_form->veloffcie.packageid = ABId;
    }
    // For an LX other than 1 the path is still empty here: the message below appears, the holder
    // is left untouched and the build still returns true.
    gBidBillDbFile = path;
    if (!path.isEmpty() && !existing(path).isEmpty()) {
        // A database that does not open is not the content's answer.
        if (!m_form->FrameTBWJXX()->InitQDXX(workDir()) && holds(c))
            m_form->veloffcie.docfile.clear();
    } else {
        message(QStringLiteral("缺少清单招标文件！"));
    }
    tp_sdb_file->setText(gBidBillDbFile);
    return true;
}

} // namespace content
