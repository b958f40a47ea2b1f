/*
 * Turns the directory shown on the form page into one PDF, on a click. FormPageToPdf saves the
 * page, then convertDirectory converts a private copy of the project, merges the resulting files
 * when there are several and writes the stored path into the live project. The order matters:
 * conversion reads the project's XML, so the save has to come first, and earlier PDFs are deleted
 * only after a new one is stored. Office run, wait window and buttons are put back on every way
 * out. A separate pair of functions sets the column widths of a table from its width and the
 * screen scale.
 */
#include "content/FormPagePdf.h"
#include "model/ContentKind.h"

#include "common/forms/frmWait.h"
#include "common/velCommon.h"
#include "content/formTbnr.h"
#include "docgen/pdf/MergeJobs.h"
#include "model/NodeWalk.h"
#include "model/StoredPath.h"
#include "platform/Prompter.h"
#include "bid/ScreenScale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace content {

namespace {

using xmlbind::IXMLNode;

// Kinds whose page the form page's PDF shows.
bool pageKind(model::ContentKind kind)
{
    using model::ContentKind;
    return model::isOneOf(kind, {ContentKind::Text, ContentKind::Pictures, ContentKind::Table, ContentKind::Attachment,
                                 ContentKind::AttachmentList, ContentKind::HtmlForm});
}

// The wait window stays up from the office's start to the outcome; every
// message of the click is shown with it hidden.
void showWait(TfrmWait* wait)
{
    if (!wait)
        return;
    wait->setMessage(QStringLiteral("正在转换PDF文件，请稍候..."));
    wait->show();
    // Lets the window paint before the conversion blocks the event loop. It can also deliver
    // clicks, which is one reason the buttons are disabled before the first call.
    QCoreApplication::processEvents();
}

void hideWait(TfrmWait* wait)
{
    if (wait)
        wait->hide();
}

void inform(TfrmWait* wait, const QString& text)
{
    hideWait(wait);
    platform::Prompter::instance().message(text, QStringLiteral("提示"), platform::Prompter::Icon::Information);
}

// Takes the stored file element out of the private copy so the converter
// starts afresh; its file, when it lies in the work folder, is remembered
// for deletion once the new PDF is stored.
void dropStored(const IXMLNode& holder, const char* name, const QString& workDir, QStringList& stale)
{
    const IXMLNode stored = xmlbind::child(holder, name);
    if (!stored)
        return;
    const QString file = xmlbind::resolveStoredPath(workDir, stored->text().trimmed());
    if (!file.isEmpty() && QFileInfo(file).isFile())
        stale << file;
    // The element goes even when its path did not resolve or its file is gone; only an existing
    // file is put on the stale list.
    holder->removeChild(stored);
}

// The lot is missing: said already, no outcome message.
struct NoLot {};

// As constructed it means failure, so the early exits of convertDirectory simply return an empty
// one. With several matching posts, pdf is the copy stored last.
struct Outcome {
    bool stored = false;
    QString pdf;   // the stored page PDF, absolute
};

// Removals and conversion work on priv, a document parsed from the project's XML, so a run that
// stops early leaves the live project's entries as they were. The live document is changed only in
// the last loop, once a result file exists. Failures come back as an empty Outcome, or as an
// exception when the user has already been told of the cause.
Outcome convertDirectory(TfrmContent& form, const QString& D, const QString& L)
{
    const QString workDir = form.workDir();
    const xmlbind::DocumentPtr priv = xmlbind::XmlDocument::loadText(form.project()->xml());
    const IXMLNode root = priv->documentElement();

    const auto dirs = xmlbind::items(root, "DIRECTORIES", "DIRECTORY");
    if (std::none_of(dirs.begin(), dirs.end(), [&](const IXMLNode& d) { return xmlbind::childText(d, "ID") == D; }))
        return {};
    IXMLNode lot;
    QString lotName;
    const bool withLot = !L.trimmed().isEmpty();
    if (withLot) {
        for (const IXMLNode& p : xmlbind::items(root, "PACKAGES", "PACKAGE"))
            if (xmlbind::childText(p, "ID") == L)
                lot = p;
        if (!lot) {
            inform(form.waitWindow(), QStringLiteral("没有找到标段信息，不能转换PDF！"));
            throw NoLot{};
        }
        lotName = xmlbind::childText(lot, "BMC");
    }

    QStringList stale;
    IXMLNode dir, contents;
    for (const IXMLNode& d : dirs) {
        if (xmlbind::childText(d, "ID") != D)
            continue;
        const IXMLNode cs = xmlbind::child(d, "CONTENTS");
        if (!cs)
            continue;
        const IXMLNode first = xmlbind::child(cs, "CONTENT");
        // For these kinds a directory without posts is passed over, and dir stays null if no other
        // one matches. A first content of another kind is taken as it is, with nothing dropped.
        if (first && pageKind(model::contentKind(first))) {
            const auto posts = xmlbind::items(first, "POSTDATA", "POST");
            if (posts.empty())
                continue;
            for (const IXMLNode& post : posts) {
                // L is compared untrimmed. Without a lot it is empty, so the posts that match are
                // those with an empty BBH.
                if (xmlbind::childText(post, "BBH") != L)
                    continue;
                dropStored(post, "ZZHWJ", workDir, stale);
                const auto xxnrs = xmlbind::items(post, "XXNRS", "XXNR");
                if (!xxnrs.empty())
                    dropStored(xxnrs.front(), "ZHWJ", workDir, stale);
            }
        }
        dir = d;
        contents = cs;
        break;
    }
    if (!dir)
        return {};

    QString list;
    const QString zlmc = xmlbind::childText(dir, "ZLMC");
    const QString id = xmlbind::childText(dir, "ID");
    const int answer = withLot ? form.ContentToPdfEx(contents, lot, zlmc, lotName, L, list, 0, id,
                                                     xmlbind::childText(dir, "FBH"))
                               : form.ContentToPdf(contents, zlmc, list, 0, id);
    if (answer != 0)
        return {};

    // Empty parts are skipped, so "a.pdf;" counts as one file and needs no merge, while
    // "a.pdf;b.pdf;" counts as two.
    const QStringList files = list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // This folder and the merged file in it vanish when the function returns, so the result has to
    // be copied into the work folder before that.
    QTemporaryDir mergeDir;
    QString result;
    if (files.size() >= 2) {
        docgen::pdf::MergeRoad road;
        road.tempDir = mergeDir.path() + QLatin1Char('/');
        result = mergeDir.filePath(velCommon::NewGuidStr() + QStringLiteral(".pdf"));
        int pages = 0;
        // The merge reports its own faults.
        hideWait(form.waitWindow());
        if (docgen::pdf::vel_m_MergePdfFileList(road, files, result, pages) != 0) {
            platform::Prompter::instance().message(QStringLiteral("合并PDF文件出错！"), QStringLiteral("错误"),
                                                   platform::Prompter::Icon::Error);
            throw std::runtime_error("merge failed");
        }
        // The parts are deleted only after the merge has succeeded.
        for (const QString& f : files)
            QFile::remove(f);
    } else if (files.size() == 1) {
        result = files.front();
    }
    if (result.isEmpty() || !QFileInfo(result).isFile())
        return {};

    Outcome out;
    for (const IXMLNode& d : xmlbind::items(form.project(), "DIRECTORIES", "DIRECTORY")) {
        if (xmlbind::childText(d, "ID") != D)
            continue;
        const IXMLNode first = xmlbind::child(xmlbind::child(d, "CONTENTS"), "CONTENT");
        for (const IXMLNode& post : xmlbind::items(first, "POSTDATA", "POST")) {
            if (xmlbind::childText(post, "BBH") != L)
                continue;
            // Each matching post gets its own copy under a fresh name, so two posts never name the
            // same file. The project keeps the relative path; the absolute one is only for showing
            // the PDF.
            const QString rel = QStringLiteral("resources/tb/") + velCommon::NewGuidStr() + QStringLiteral(".pdf");
            const QString target = workDir + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::copy(result, target))
                continue;
            post->setString(xmlbind::ItemForm::TextChild, "ZZHWJ", rel);
            out.stored = true;
            out.pdf = target;
        }
    }
    QFile::remove(result);
    if (out.stored) {
        // Only now the earlier files may go: a failed run keeps them named.
        for (const QString& f : stale)
            if (f != out.pdf)
                QFile::remove(f);
        form.ContentChanged = true;
        if (form.host())
            form.host()->markBidChanged();
    }
    return out;
}

} // namespace

void FormPageToPdf(TfrmContent& form, IContentNodeEditor& editor)
{
    const QString D = form.gCurDirectoryId;
    // Both IDs are copied at the start, so the save and the conversion work on the same directory
    // and lot even if the form's current ones change meanwhile.
    const QString L = form.gCurPackageId;
    // A QPointer turns null if the window is destroyed during the run, and the helpers accept
    // null.
    const QPointer<TfrmWait> wait = form.waitWindow();
    const QList<QPushButton*> buttons = {form.tpForm_btn_ok, form.tpform_bcpdf};
    auto enable = [&](bool on) {
        for (QPushButton* b : buttons)
            if (b)
                b->setEnabled(on);
    };
    enable(false);

    // A run of our own for the click when no generation run is set.
    std::unique_ptr<IContentConversion> own;
    IContentConversion* run = form.conversion();
    if (!run && form.startConversion) {
        try {
            own = form.startConversion();
        } catch (...) {
            // No run (its temp folder cannot be made): nothing was touched.
            enable(true);
            form.mMessageBox(QStringLiteral("转换投标PDF异常！"));
            return;
        }
        run = own.get();
        form.setConversion(run);
    }
    // Runs on every return below. Hooks are cleared before the office ends, and a run made here is
    // taken off the form before it is destroyed, so the form keeps no dangling pointer. Exceptions
    // are swallowed because one leaving a destructor could end the program.
    struct CleanUp {
        TfrmContent& form;
        IContentConversion* run;
        std::unique_ptr<IContentConversion>& own;
        std::function<void(bool)> enable;
        ~CleanUp()
        {
            hideWait(form.waitWindow());
            try {
                if (run) {
                    run->setWaitHooks({}, {});
                    run->EndOffice();
                }
            } catch (...) {
            }
            if (own) {
                form.setConversion(nullptr);
                own.reset();
            }
            enable(true);
        }
    } cleanUp{form, run, own, enable};

    showWait(wait);
    // Tested before the save, so without a word processor nothing is written. With no run at all,
    // the save and conversion still go ahead.
    if (run && !run->StartWordProcessor()) {
        inform(wait, QStringLiteral("请您安装Office2007或者以上版本！！"));
        return;
    }
    // The save may ask questions of its own.
    hideWait(wait);
    bool saved = false;
    try {
        saved = editor.SaveWordExecuteEx(D, L);
    } catch (...) {
        saved = false;
    }
    // A refused save and one that threw both end here without a further message.
    if (!saved)
        return;

    // The converters' own messages show with the window down, as ours do.
    if (run)
        run->setWaitHooks([wait] { hideWait(wait); }, [wait] { showWait(wait); });
    showWait(wait);
    Outcome out;
    try {
        out = convertDirectory(form, D, L);
    } catch (const NoLot&) {
        return;
    } catch (...) {
        hideWait(wait);
        form.mMessageBox(QStringLiteral("转换投标PDF异常！"));
        return;
    }
    hideWait(wait);
    // Covers every empty Outcome: no matching directory, a converter error, no result file, or no
    // post that took a copy.
    if (!out.stored) {
        form.mMessageBox(QStringLiteral("转换投标PDF失败！"));
        return;
    }
    form.mMessageBox(QStringLiteral("转换投标PDF成功！"));
    form.loadProofPdf(out.pdf);
    form.pcContent()->setCurrentWidget(form.tp_nrlb2);
}

// Four fixed columns and the first come off the width, and two equal columns share the rest. If
// scaling leaves sizes unchanged at 100 percent, a width of 1000 gives 1000 - 370 = 630, so 315
// each. A width of 400 leaves 30, raised to 100, whose half is raised to 150; the columns then
// total 660, wider than the grid.
QList<int> ListNodeColumnWidths(int gridWidth, int percent)
{
    const int w0 = ScaledSize(80, percent);
    const int w = ScaledSize(70, percent);
    int rest = gridWidth - (w0 + 4 * w + 10);
    if (rest <= 100)
        rest = 100;
    int half = rest * 50 / 100;
    if (half <= 150)
        half = 150;
    return {w0, half, half, w, w, w, w};
}

void tp_ListNodeResize(QTableView* bjwj_asGride, const ScreenScale* scale)
{
    if (!bjwj_asGride || !bjwj_asGride->model())
        return;
    const int percent = scale ? ScalePercent(scale->ScaleFactor) : 100;
    const QList<int> widths = ListNodeColumnWidths(bjwj_asGride->width(), percent);
    const int columns = bjwj_asGride->model()->columnCount();
    // A model with fewer than seven columns uses only the first widths; columns beyond the seventh
    // keep theirs.
    for (int i = 0; i < widths.size() && i < columns; ++i)
        bjwj_asGride->setColumnWidth(i, widths[i]);
}

} // namespace content
