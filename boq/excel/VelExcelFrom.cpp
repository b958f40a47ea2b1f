/*
 * Runs a workbook in an office process owned by the page and shows its window inside the widget.
 * Opening starts the office through ConnectExcel, opens the document, asks for its window id and
 * docks that window; closing undocks first and then closes the document. m_doc is the handle of
 * the open document and 0 means none, so the save and state methods test it together with
 * m_office. Exceptions thrown by office calls are turned into a return code or false by the open,
 * save and close methods.
 */
#include "boq/excel/VelExcelFrom.h"

#include "common/ClientHelpers.h"
#include "platform/Paths.h"
#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QWindow>

#include <algorithm>

namespace boq::excel {

TvelExcelFrom::TvelExcelFrom(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("velExcelFrom"));
    setWindowFlag(Qt::FramelessWindowHint);
    ClearData();
}

TvelExcelFrom::~TvelExcelFrom()
{
    CloseFile();
    // CloseExcel drops the office only when it reports no documents left, so one that still exists
    // here is ended explicitly.
    if (m_office)
        m_office->end();
}

void TvelExcelFrom::setOpened(bool opened)
{
    // ClearData calls this even on a page that is already closed; the test keeps openedChanged to
    // real changes.
    if (FOpened == opened)
        return;
    FOpened = opened;
    emit openedChanged(opened);
}

void TvelExcelFrom::setOfficeOptions(docgen::office::OfficeOptions options)
{
    m_options = std::move(options);
}

void TvelExcelFrom::ClearData()
{
    // Only the page's own state is reset here; closing the document in the office is CloseExcel's
    // work, which CloseFile runs first. The work folder and the office options survive.
    setOpened(false);
    FSaved = false;
    FFileName.clear();
    FFilePathName.clear();
    FExcelCaption.clear();
    FgWaveHwnd = 0;
    m_doc = 0;
    undock();
}

void TvelExcelFrom::undock()
{
    if (m_foreign) {
        // The office owns its window: let go of it before the container goes.
        m_foreign->setParent(nullptr);
        m_foreign = nullptr;
    }
    // Deleting null does nothing, so undock may run twice in a row, as it does when ClearData
    // follows CloseExcel.
    delete m_container;
    m_container = nullptr;
}

QString TvelExcelFrom::WorkDir() const
{
    return FWorkDir.endsWith(u'/') ? FWorkDir : FWorkDir + u'/';
}

QString TvelExcelFrom::GetWorkFileName(const QString& name) const
{
    // The work folder is put in front of whatever is passed: with "/work" as folder, "a\b.xls"
    // becomes "/work/a/b.xls".
    QString relative = name;
    relative.replace(u'\\', u'/');
    return WorkDir() + relative;
}

QList<qint64> TvelExcelFrom::officePids() const
{
    return m_office ? m_office->pids() : QList<qint64>();
}

bool TvelExcelFrom::ConnectExcel()
{
    // This comes before the test of m_office because CloseExcel may end and reset the office, and
    // a new one is then created below.
    if (FOpened)
        CloseExcel();
    if (!m_office) {
        // Visibility is forced on a copy, so m_options keeps what the caller set. Options changed
        // later count only when the next instance is created.
        docgen::office::OfficeOptions options = m_options;
        options.visible = true;
        m_office = std::make_unique<docgen::office::OfficeInstance>(options);
    }
    QString error;
    if (!m_office->start(&error))
        throw docgen::office::OfficeError("无法打开Xls文件，请确认是否正确安装了EXCEL！");
    return true;
}

int TvelExcelFrom::OpenFile(const QString& AFileName)
{
    if (!QFileInfo(AFileName).isFile())
        return -2;
    try {
        ConnectExcel();
        m_doc = m_office->call(QStringLiteral("open"),
                               {{QStringLiteral("file"), QFileInfo(AFileName).absoluteFilePath()},
                                {QStringLiteral("hidden"), false}})
                    .toInt();
        // The order matters from here: SetParentWindow returns at once while FgWaveHwnd is 0, and
        // setOpened comes last so that receivers of openedChanged already find the file names
        // filled.
        FFilePathName = AFileName;
        FFileName = QFileInfo(AFileName).fileName();
        FExcelCaption = FFileName;
        FgWaveHwnd = quint64(m_office->call(QStringLiteral("window_id"), {{QStringLiteral("doc"), m_doc}}).toDouble());
        SetParentWindow(this);
        setOpened(true);
        return 1;
    } catch (const std::exception& e) {
        qWarning("Excel page: %s cannot be opened: %s", qPrintable(AFileName), e.what());
        // What the failed open started is ended, not left behind.
        if (m_office && m_doc == 0) {
            m_office->end();
            m_office.reset();
        }
        ClearData();
        return -4;
    }
}

void TvelExcelFrom::SetParentWindow(QWidget* pParent)
{
    if (!m_office || FgWaveHwnd == 0 || !pParent)
        return;
    // Only an X11 window can be taken in; elsewhere it stays on its own.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // m_foreign and m_container describe one docked window at a time, so an earlier one is
    // released before they are overwritten.
    undock();
    m_foreign = QWindow::fromWinId(WId(FgWaveHwnd));
    if (!m_foreign)
        return;
    m_container = QWidget::createWindowContainer(m_foreign, pParent);
    m_container->setObjectName(QStringLiteral("excelWindow"));
    m_container->setGeometry(0, 0, pParent->width(), pParent->height());
    m_container->show();
}

void TvelExcelFrom::FormResize()
{
    if (!m_container)
        return;
    // Leaves 5 pixels free but never goes below 100: a page of 800 by 600 gives 795 by 595, one 90
    // wide gives 100.
    m_container->setGeometry(0, 0, std::max(width() - 5, 100), std::max(height() - 5, 100));
}

void TvelExcelFrom::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TvelExcelFrom::closeEvent(QCloseEvent* event)
{
    CloseFile();
    QWidget::closeEvent(event);
}

bool TvelExcelFrom::CloseExcel()
{
    try {
        // The window is let go while the office still has it; once "close" has run, the wrapped
        // window may be gone.
        undock();
        if (m_office && m_doc != 0) {
            // Unsaved changes are discarded without a question.
            m_office->call(QStringLiteral("set_modified"), {{QStringLiteral("doc"), m_doc},
                                                            {QStringLiteral("modified"), false}});
            m_office->call(QStringLiteral("close"), {{QStringLiteral("doc"), m_doc}});
            // Cleared as soon as the close succeeded, so a failure of the "count" call below does
            // not leave the handle of a closed document behind.
            m_doc = 0;
        }
        // An office that still holds other documents is kept, and the next ConnectExcel uses it
        // again.
        if (m_office && m_office->running() && m_office->call(QStringLiteral("count")).toInt() == 0) {
            m_office->end();
            m_office.reset();
        }
        setOpened(false);
        m_doc = 0;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TvelExcelFrom::CloseFile()
{
    const bool closed = CloseExcel();
    ClearData();
    return closed;
}

bool TvelExcelFrom::Saved() const
{
    if (!m_office || m_doc == 0)
        return false;
    try {
        return !m_office->call(QStringLiteral("modified"), {{QStringLiteral("doc"), m_doc}}).toBool();
    } catch (const std::exception&) {
        return false;
    }
}

void TvelExcelFrom::setSaved(bool saved)
{
    if (!m_office || m_doc == 0)
        return;
    try {
        m_office->call(QStringLiteral("set_modified"), {{QStringLiteral("doc"), m_doc}, {QStringLiteral("modified"), !saved}});
    } catch (const std::exception&) {
    }
}

bool TvelExcelFrom::SaveFile()
{
    if (FFilePathName.isEmpty() || FFileName.isEmpty())
        return false;
    try {
        if (!m_office || m_doc == 0)
            return false;
        // FFilePathName is the path last given to OpenFile, so after newAndInsertFile this writes
        // the temporary copy and not the source.
        m_office->call(QStringLiteral("store_as"), {{QStringLiteral("doc"), m_doc},
                                                    {QStringLiteral("file"), QFileInfo(FFilePathName).absoluteFilePath()}});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TvelExcelFrom::SaveAsFile(const QString& fName)
{
    if (fName.isEmpty())
        return false;
    const QString path = GetWorkFileName(fName);
    if (!m_office || m_doc == 0)
        return false;   // an empty page: no workbook, no message
    try {
        m_office->call(QStringLiteral("store_as"), {{QStringLiteral("doc"), m_doc},
                                                    {QStringLiteral("file"), QFileInfo(path).absoluteFilePath()}});
    } catch (const std::exception&) {
        return false;
    }
    // Storing can return without an exception and still leave the document modified, so its state
    // is asked again. Saved also gives false when that query throws, which ends in the same
    // message.
    if (!Saved()) {
        platform::Prompter::instance().message(kSaveDocumentFailed + path, QStringLiteral("错误提示"),
                                               platform::Prompter::Icon::Error);
        return false;
    }
    return true;
}

int TvelExcelFrom::newAndInsertFile(const QString& fname)
{
    QString source = fname;
    source.replace(u'\\', u'/');
    QString error;
    const QString folder = platform::privateTempDir(&error);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    // "Plan.XLS" gives the ending ".xls"; a name without an extension gets no dot either.
    const QString suffix = QFileInfo(source).suffix().toLower();
    const QString copy =
        ClientHelpers::NewTempFileName(folder, suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    // QFile::copy does not overwrite, so a file already at the new name has to go first.
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        return 0;
    return OpenFile(copy);
}

int TvelExcelFrom::newAndInsertUrlFile(const QString& fname)
{
    return newAndInsertFile(GetWorkFileName(fname));
}

int TvelExcelFrom::OpenUrlFile(const QString& urlfile)
{
    return OpenFile(GetWorkFileName(urlfile));
}

} // namespace boq::excel
