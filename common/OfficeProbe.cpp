/*
 * Finds an office program, has it convert a document to PDF in a child process, and turns the
 * outcome into a result code and a reason. A probe goes from startProbe() through startExport() to
 * launchOffice(); the process signals then lead through officeEnded() and exportEnded() to
 * settle(), which emits settled(). A plain export enters at startExport() and leaves exportEnded()
 * before the probe's verdict. m_process is the guard they share: it returns to null once a process
 * is dealt with, so a late time-out finds nothing to do. The blocking functions drive the same
 * object with waitForSettled() instead of an event loop.
 */
#include "common/OfficeProbe.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// LibreOffice asks for one restart after it has set up a new profile.
constexpr int kOfficeRestartRequested = 81;

// A blank text document, for when the test document is missing.
const char kBlankDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
    " <office:body><office:text><text:p/></office:text></office:body>\n"
    "</office:document>\n";

// Borrows a unique name from a temporary file: velAb12Cd.tmp gives velAb12Cd.pdf in the same
// folder. The .tmp file goes away on return and the PDF itself is not created here. When no
// temporary file can be opened, a fixed name is used.
QString freshPdfName()
{
    QTemporaryFile reserve(platform::tempDir() + QStringLiteral("velXXXXXX.tmp"));
    reserve.setAutoRemove(true);
    if (!reserve.open())
        return platform::tempDir() + QStringLiteral("vel_probe.pdf");
    const QFileInfo fi(reserve.fileName());
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".pdf");
}

QStringList& keptPdfs()
{
    static QStringList kept;
    return kept;
}

// The static initialiser runs once, so the clean-up is registered a single time however many PDFs
// are kept. Qt calls it when the application object is destroyed.
void keepUntilExit(const QString& path)
{
    static const bool registered = [] {
        qAddPostRoutine(RemoveKeptProbePdfs);
        return true;
    }();
    (void)registered;
    keptPdfs() << path;
}

} // namespace

void RemoveKeptProbePdfs()
{
    for (const QString& path : std::as_const(keptPdfs()))
        QFile::remove(path);
    // Emptying the list lets an early call be followed by the one at exit without removing the
    // same names twice.
    keptPdfs().clear();
}

QString ResolveOfficeProgram(const QString& requested)
{
    QString program = requested;
    if (program.isEmpty())
        program = qEnvironmentVariable("ORLINDE_SOFFICE");
    if (program.isEmpty())
        program = QStringLiteral("soffice");
    // A bare name is looked up on PATH, while one with a slash is taken as a path.
    // findExecutable() gives an empty text when nothing matches, which the next test turns into
    // "none".
    if (!program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty())
        return {};
    const QFileInfo fi(program);
    if (!fi.isFile() || !fi.isExecutable())
        return {};
    // The "soffice" launcher forks the office and waits for it; starting the
    // office itself keeps it the one process we may end on a time-out.
    const QFileInfo real(fi.canonicalFilePath());
    // The links have to be resolved first, because the .bin lies beside the real launcher:
    // /usr/bin/soffice pointing to /opt/office/program/soffice leads to
    // /opt/office/program/soffice.bin.
    const QFileInfo bin(real.absolutePath() + QLatin1Char('/') + real.fileName() + QStringLiteral(".bin"));
    if (bin.isFile() && bin.isExecutable())
        return bin.absoluteFilePath();
    return real.absoluteFilePath();
}

// Creates the folders as well as naming them, so even a call made just to compare paths touches
// the disk. The outer folder is checked before the inner one, and a refusal of either gives an
// empty text.
QString OfficeProfileDir()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    QDir().mkpath(cache);
    const QString suite = cache + QStringLiteral("/tender-suite");
    const QString profile = suite + QStringLiteral("/office-profile");
    if (!platform::ensurePrivateFolder(suite) || !platform::ensurePrivateFolder(profile))
        return {};
    return profile;
}

// Leaves the program, the time-out and the exportFailed callback at their defaults; a caller who
// wants the callback sets it on the returned object.
OfficeProbeOptions OfficeProbeOptions::environmentCheck()
{
    OfficeProbeOptions o;
    o.blankWhenMissing = false;
    o.smallPdfFails = false;
    o.keepPdf = true;
    o.noPdfReason = QString::fromUtf8(kCheckNoPdf);
    return o;
}

// --- the run -----------------------------------------------------------------

OfficeProbeRun::OfficeProbeRun(QObject* parent) : QObject(parent) {}

OfficeProbeRun::~OfficeProbeRun()
{
    if (m_process) {
        // Disconnecting comes first because waitForFinished() emits finished() itself, and the
        // handler would otherwise run on an object being destroyed. The process is a child of this
        // object and is deleted with it; settled() is not emitted.
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

// Can settle before it returns, when there is no office or no document, so connect to settled()
// before calling it. The office is looked for first: with both missing, the reason is
// kProbeNoOffice.
void OfficeProbeRun::startProbe(const QString& testDocument, const OfficeProbeOptions& options)
{
    m_probe = true;
    m_options = options;
    m_phase = Phase::Running;
    LogInfo(QStringLiteral("Start Test Office VBA..."));
    const QString office = ResolveOfficeProgram(options.officeProgram);
    if (office.isEmpty()) {
        settle(1, QString::fromUtf8(kProbeNoOffice));
        return;
    }

    QString document = testDocument;
    LogInfo(document);
    if (!QFileInfo::exists(document) && !options.blankWhenMissing) {
        // Nothing to open: a failure without a reason.
        LogInfo(QStringLiteral("APP Quit! "));
        settle(1, {});
        return;
    }
    if (!QFileInfo::exists(document)) {
        // Held in a member because the office reads the document after this method has returned;
        // settle() removes the folder.
        m_scratch = std::make_unique<QTemporaryDir>(platform::tempDir() + QStringLiteral("velProbeXXXXXX"));
        document = m_scratch->filePath(QStringLiteral("blank.fodt"));
        QFile f(document);
        if (f.open(QIODevice::WriteOnly))
            f.write(kBlankDocument);
    }
    startExport(office, document, options.timeoutMs);
}

void OfficeProbeRun::startExport(const QString& officeProgram, const QString& document, int timeoutMs)
{
    m_phase = Phase::Running;
    m_office = officeProgram;
    // The office runs in another working folder, so a relative document name would no longer lead
    // to the file.
    m_document = QFileInfo(document).absoluteFilePath();
    m_timeoutMs = timeoutMs;
    m_restarted = false;
    m_officeMissing = false;
    m_pdfPath = freshPdfName();
    LogInfo(QStringLiteral("WordToPdf: ") + m_pdfPath);

    m_work = std::make_unique<QTemporaryDir>(platform::tempDir() + QStringLiteral("velOfficeXXXXXX"));
    if (!m_work->isValid()) {
        LogInfo(QStringLiteral("生成PDF文件异常！"));
        exportEnded(true);
        return;
    }
    m_outDir = m_work->filePath(QStringLiteral("out"));
    QDir().mkpath(m_outDir);
    m_profile = OfficeProfileDir();
    // Without a kept profile the run gets one inside the work folder, which disappears with
    // m_work.
    if (m_profile.isEmpty())
        m_profile = m_work->filePath(QStringLiteral("profile"));
    launchOffice();
}

// One office run with the profile. It runs in the profile's parent folder:
// the office writes nothing when its current folder is gone.
void OfficeProbeRun::launchOffice()
{
    m_timedOut = false;
    // Each launch gets the full time again, so with 120000 ms a run that includes the restart may
    // take up to 240 s. A negative time-out means no limit.
    m_deadline = QDeadlineTimer(m_timeoutMs < 0 ? -1 : m_timeoutMs);
    auto* p = new QProcess(this);
    m_process = p;
    p->setProgram(m_office);
    p->setArguments({QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault"),
                     QStringLiteral("-env:UserInstallation=")
                         + QUrl::fromLocalFile(m_profile).toString(QUrl::FullyEncoded),
                     QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                     m_outDir, m_document});
    p->setWorkingDirectory(QFileInfo(m_profile).absolutePath());
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    connect(p, &QProcess::finished, this, [this, p](int exitCode, QProcess::ExitStatus status) {
        if (p != m_process)
            return;
        // Only the first restart request is honoured. A second exit with 81 falls through to
        // officeEnded() and counts as a failure, which rules out an endless loop.
        if (!m_timedOut && status == QProcess::NormalExit && exitCode == kOfficeRestartRequested
            && !m_restarted) {
            m_restarted = true;
            m_process = nullptr;
            p->deleteLater();
            launchOffice();
            return;
        }
        officeEnded(true, !m_timedOut && status == QProcess::NormalExit && exitCode == 0,
                    m_timedOut ? QStringLiteral("time-out")
                               : QStringLiteral("exit ") + QString::number(exitCode));
    });
    // Which process does the work, for the log.
    connect(p, &QProcess::started, this, [p] {
        const qint64 pid = p->processId();
        QString path, name;
        ClientHelpers::GetProcessImagePath(pid, path);
        ClientHelpers::GetProcessBaseName(pid, name);
        LogInfo(QStringLiteral("APP process ID: ") + QString::number(pid));
        LogInfo(QStringLiteral("Process  Path:") + path);
        LogInfo(QStringLiteral("APP process Name: ") + name);
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
        // Only a failed start is handled here, since finished() does not follow it. A crash also
        // raises finished(), and the handler above takes care of that.
        if (p == m_process && error == QProcess::FailedToStart)
            officeEnded(false, false, p->errorString());
    });
    // With p as its context the timer goes when the process object is deleted, so the first
    // launch's timer cannot cut a restarted office short.
    if (m_timeoutMs >= 0)
        QTimer::singleShot(m_timeoutMs, p, [this] { timeOut(); });
    p->start();
}

void OfficeProbeRun::timeOut()
{
    QProcess* p = m_process;
    if (!p)
        return;
    // Must be set before the kill: waitForFinished() can run the finished handler on the spot, and
    // that reads the flag to report a time-out and to refuse a restart.
    m_timedOut = true;
    p->kill();
    p->waitForFinished(5000);
    // Still the same process means that no finished signal came within the 5 s, so the run is
    // ended here instead of staying in Running.
    if (m_process == p && isRunning())
        officeEnded(true, false, QStringLiteral("time-out"));
}

void OfficeProbeRun::officeEnded(bool started, bool ok, const QString& why)
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_officeMissing = m_officeMissing || !started;
    if (!ok) {
        LogInfo(QStringLiteral("生成PDF文件异常！") + QLatin1Char(' ') + why);
        // A kept profile that an office could not work with is made afresh
        // next time.
        if (started && m_profile == OfficeProfileDir())
            QDir(m_profile).removeRecursively();
        exportEnded(true);
        return;
    }
    // The office names its output after the document without the last suffix: offer.v2.docx
    // becomes offer.v2.pdf.
    const QString produced = m_outDir + QLatin1Char('/') + QFileInfo(m_document).completeBaseName()
                             + QStringLiteral(".pdf");
    // QFile::rename() does not overwrite, so a leftover under the target name has to go first.
    QFile::remove(m_pdfPath);
    // The office writes by the umask; the PDF leaves the private work folder
    // readable by its owner only.
    if (QFileInfo::exists(produced) && QFile::rename(produced, m_pdfPath))
        QFile::setPermissions(m_pdfPath, QFile::ReadOwner | QFile::WriteOwner);
    // False says only that the office ended well. Whether a PDF really came out is checked for a
    // probe in exportEnded().
    exportEnded(false);
}

void OfficeProbeRun::exportEnded(bool failed)
{
    m_exportFailed = failed;
    // The PDF has already been moved out, so the work folder with the output and any temporary
    // profile can go.
    m_work.reset();
    if (!m_probe) {
        settle(failed ? 1 : 0, {});
        return;
    }
    int result = 1;
    QString reason;
    if (failed && m_officeMissing) {
        // The program is there but does not run: no usable office.
        reason = QString::fromUtf8(kProbeNoOffice);
    } else if (failed) {
        // The reason stays empty in this case. The object is still Running during the callback,
        // and settled() follows only after it returns.
        if (m_options.exportFailed)
            m_options.exportFailed();
    } else {
        LogInfo(m_pdfPath);
        const QFileInfo pdf(m_pdfPath);
        if (!pdf.exists())
            reason = m_options.noPdfReason;
        else if (pdf.size() > 10 || !m_options.smallPdfFails)
            result = 0;
        else
            reason = QString::fromUtf8(kProbeEmptyPdf);
        // Unless asked to keep it, nobody reads the probe's PDF: no litter
        // in the temp folder. A kept one goes when the program ends.
        if (!m_options.keepPdf)
            QFile::remove(m_pdfPath);
        else if (pdf.exists())
            keepUntilExit(m_pdfPath);
    }
    LogInfo(QStringLiteral("APP Quit! "));
    settle(result, reason);
}

void OfficeProbeRun::settle(int result, const QString& reason)
{
    m_scratch.reset();
    m_result = result;
    m_reason = reason;
    // Result, reason and phase are in place before the signal, so a slot can already read them
    // through the getters.
    m_phase = Phase::Settled;
    if (m_probe)
        LogInfo(QStringLiteral("End Test Office VBA..."));
    Q_EMIT settled(result, reason);
}

// waitForFinished() delivers the process signals itself, so the handlers move the run on without
// an event loop. Timers do not fire that way, which is why the deadline is checked by hand.
// Waiting at most 1 s at a time makes the loop pick up the new process and deadline after a
// restart.
void OfficeProbeRun::waitForSettled()
{
    while (isRunning()) {
        QProcess* p = m_process;
        if (!p)
            break;
        if (m_deadline.hasExpired()) {
            timeOut();
            continue;
        }
        const qint64 remaining = m_deadline.remainingTime();
        p->waitForFinished(remaining < 0 ? 1000 : static_cast<int>(qMin<qint64>(remaining, 1000)));
    }
}

// --- the blocking forms ------------------------------------------------------

bool ExportDocumentToPdf(const QString& officeProgram, const QString& document,
                         QString& pdfPath, int timeoutMs)
{
    // The program is passed on as given; unlike startProbe(), this path does not call
    // ResolveOfficeProgram().
    OfficeProbeRun run;
    run.startExport(officeProgram, document, timeoutMs);
    run.waitForSettled();
    pdfPath = run.pdfPath();
    return run.exportFailed();
}

int TestOfficeVBA(QString& reason, const QString& testDocument, const OfficeProbeOptions& options)
{
    OfficeProbeRun run;
    run.startProbe(testDocument, options);
    run.waitForSettled();
    reason = run.reason();
    return run.result();
}
