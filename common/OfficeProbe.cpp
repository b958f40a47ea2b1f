#include "common/OfficeProbe.h"

#include "common/log4me.h"

#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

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

// Runs the office once with a private profile; repeats the run once when the
// office asks for its first-start restart. It runs in the profile's parent
// folder: the office writes nothing when its current folder is gone.
platform::RunResult runOffice(const QString& program, const QString& profileDir,
                              const QStringList& args, int timeoutMs)
{
    QStringList all{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                    QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault"),
                    QStringLiteral("-env:UserInstallation=")
                        + QUrl::fromLocalFile(profileDir).toString(QUrl::FullyEncoded)};
    all += args;
    platform::RunOptions options;
    options.timeoutMs = timeoutMs;
    options.workDir = QFileInfo(profileDir).absolutePath();
    platform::RunResult r = platform::runAndWait(program, all, options);
    if (r.started && !r.timedOut && r.exitCode == kOfficeRestartRequested)
        r = platform::runAndWait(program, all, options);
    return r;
}

QString freshPdfName()
{
    QTemporaryFile reserve(platform::tempDir() + QStringLiteral("velXXXXXX.tmp"));
    reserve.setAutoRemove(true);
    if (!reserve.open())
        return platform::tempDir() + QStringLiteral("vel_probe.pdf");
    const QFileInfo fi(reserve.fileName());
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".pdf");
}

} // namespace

QString ResolveOfficeProgram(const QString& requested)
{
    QString program = requested;
    if (program.isEmpty())
        program = qEnvironmentVariable("ORLINDE_SOFFICE");
    if (program.isEmpty())
        program = QStringLiteral("soffice");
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
    const QFileInfo bin(real.absolutePath() + QLatin1Char('/') + real.fileName() + QStringLiteral(".bin"));
    if (bin.isFile() && bin.isExecutable())
        return bin.absoluteFilePath();
    return real.absoluteFilePath();
}

bool ExportDocumentToPdf(const QString& officeProgram, const QString& document,
                         QString& pdfPath, int timeoutMs)
{
    pdfPath = freshPdfName();
    LogInfo(QStringLiteral("WordToPdf: ") + pdfPath);

    QTemporaryDir work(platform::tempDir() + QStringLiteral("velOfficeXXXXXX"));
    if (!work.isValid()) {
        LogInfo(QStringLiteral("生成PDF文件异常！"));
        return true;
    }
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    const platform::RunResult r = runOffice(
        officeProgram, profile,
        {QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir,
         QFileInfo(document).absoluteFilePath()},
        timeoutMs);
    if (!r.ok()) {
        LogInfo(QStringLiteral("生成PDF文件异常！") + QLatin1Char(' ')
                 + (r.timedOut ? QStringLiteral("time-out") : r.errorText)
                 + QStringLiteral(" exit ") + QString::number(r.exitCode));
        return true;
    }
    const QString produced = outDir + QLatin1Char('/') + QFileInfo(document).completeBaseName()
                             + QStringLiteral(".pdf");
    QFile::remove(pdfPath);
    if (QFileInfo::exists(produced))
        QFile::rename(produced, pdfPath);
    return false;
}

int TestOfficeVBA(QString& reason, const QString& testDocument, const OfficeProbeOptions& options)
{
    reason.clear();
    LogInfo(QStringLiteral("Start Test Office VBA..."));
    int result = 1;

    const QString office = ResolveOfficeProgram(options.officeProgram);
    QString build;
    if (!office.isEmpty()) {
        platform::RunOptions ro;
        ro.timeoutMs = 30000;
        const platform::RunResult r =
            platform::runAndWait(office, {QStringLiteral("--version")}, ro);
        const QRegularExpression re(QStringLiteral("(\\d+)\\.\\d+"));
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(r.out));
        if (r.ok() && m.hasMatch())
            build = m.captured(0);
    }
    if (build.isEmpty()) {
        reason = QString::fromUtf8(kProbeNoOffice);
        LogInfo(QStringLiteral("End Test Office VBA..."));
        return result;
    }
    LogInfo(QStringLiteral("Word APP Build: ") + build);
    LogInfo(QStringLiteral("APP process Name: ") + QFileInfo(office).fileName());

    QTemporaryDir scratch(platform::tempDir() + QStringLiteral("velProbeXXXXXX"));
    QString document = testDocument;
    if (!QFileInfo::exists(document)) {
        document = scratch.filePath(QStringLiteral("blank.fodt"));
        QFile f(document);
        if (f.open(QIODevice::WriteOnly))
            f.write(kBlankDocument);
    }

    QString pdfPath;
    if (!ExportDocumentToPdf(office, document, pdfPath, options.timeoutMs)) {
        LogInfo(pdfPath);
        const QFileInfo pdf(pdfPath);
        if (!pdf.exists()) {
            reason = QString::fromUtf8(kProbeNoPdf);
        } else if (pdf.size() > 10) {
            result = 0;
        } else {
            reason = QString::fromUtf8(kProbeEmptyPdf);
        }
        // Nobody reads the probe's PDF; leave no litter in the temp folder.
        QFile::remove(pdfPath);
    }
    LogInfo(QStringLiteral("APP Quit! "));
    LogInfo(QStringLiteral("End Test Office VBA..."));
    return result;
}
