/*
 * Seals one bid PDF by running an external seal tool and judging the files it leaves behind, not
 * an exit code. The cloud route is handed to TCloudSeal at once and uses none of the steps below
 * it. A tool route clears the earlier output, takes the input's digest and page count, runs the
 * tool until a seal is found or the user gives up, then tests a copy of the output. Digest and
 * page count must come before the first run, because the later checks compare against them.
 */
#include "export/seal/PdfSeal.h"

#include "common/ClientHelpers.h"
#include "common/log4me.h"
#include "docgen/pdf/PDFUtils.h"
#include "docgen/pdf/RunTempScope.h"
#include "export/seal/CloudSeal.h"
#include "platform/FileReplace.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "platform/seal/ComponentRegistry.h"
#include "platform/seal/SealEngine.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

using log4me::LogInfo;

namespace exportseal {

// The order of the tests decides the overlaps: SealCertKind 2 with SupplierKeyKind 8 goes to
// Tavrel and not to the cloud, while SealCertKind 1 with SupplierKeyKind 8 still goes to Sennick.
SealRoute ChooseSealRoute(int SealCertKind, std::uint8_t SupplierKeyKind)
{
    if (SealCertKind == 1)
        return SealRoute::Sennick;
    if (SupplierKeyKind == 8)
        return SealRoute::Tavrel;
    if (SealCertKind == 2)
        return SealRoute::CloudSeal;
    return SealRoute::Gossamy;
}

QString SealToolFile(SealRoute route)
{
    switch (route) {
    case SealRoute::Sennick:
        return QStringLiteral("sennick");
    case SealRoute::Tavrel:
        return QStringLiteral("tavrel");
    case SealRoute::Gossamy:
        return QStringLiteral("gossamy");
    case SealRoute::CloudSeal:
        break;
    }
    return {};
}

namespace {

const QString kNotSealedAsk = QStringLiteral("您盖章失败(未完成签章)，是否重新签章？");
const QString kNotSealedEnd = QStringLiteral("没有完成签章：投标PDF文件未签章，投标文件不能导出。");
const QString kPagesDiffer = QStringLiteral("生成的签章PDF有误！不能导出投标文件！！！！");
const QString kViewerFailed = QStringLiteral("生成的签章PDF有误！不能导出投标文件！！");

// Sennick and Gossamy: an output of more than 10 bytes that differs from the input.
bool changedOutput(const QString& out, const QString& inMd5)
{
    // An output of exactly 10 bytes is still refused; from 11 bytes on the digest decides.
    if (ClientHelpers::GetFileSizeByName(out) <= 10)
        return false;
    try {
        // Equal digests mean the output is a plain copy of the input, so no seal was added.
        return ClientHelpers::FileMD5Hex(out) != inMd5;
    } catch (const std::exception&) {
        // A file that cannot be hashed counts as unsealed, so the user gets the retry question and
        // no exception leaves the loop in DovIvod_XZCA.
        return false;
    }
}

// 0 stands both for a PDF that does not open and for one without seals; tavrelSealed refuses
// either.
int savedSeals(const QString& pdf)
{
    platform::SealEngine engine;
    return engine.open(pdf) ? engine.savedSealCount() : 0;
}

// Tavrel: its result file; a missing output means the input was sealed
// already, which is taken only when the input really carries a seal (an
// unsealed input would otherwise pass as sealed).
bool tavrelSealed(const QString& in, const QString& out, const QString& resultFile)
{
    if (!QFileInfo::exists(resultFile))
        return false;
    if (QFileInfo::exists(out))
        return true;
    if (savedSeals(in) <= 0) {
        LogInfo(QStringLiteral("DovIvod_XZCA: Tavrel wrote its result but no output, and the input carries no seal"));
        return false;
    }
    std::string error;
    // The copy puts the already sealed input where an output is expected, so the page and viewer
    // tests run as for a freshly sealed file.
    if (!platform::replaceFileWithCopy(QFile::encodeName(in).toStdString(), QFile::encodeName(out).toStdString(),
                                       &error, platform::kSourceMode)) {
        LogInfo(QStringLiteral("DovIvod_XZCA: the sealed input could not be copied to the output: ")
                + QString::fromStdString(error));
        return false;
    }
    return true;
}

int pageCount(const QString& pdf)
{
    int count = 0;
    docgen::pdf::QGetPdfPageCount(pdf, count);
    return count;
}

} // namespace

int DovIvod_XZCA(const TSealContext& context, const QString& AinFName, const QString& AoutFName, int AZwjgs,
                 int ADqwjgs)
{
    const SealRoute route = ChooseSealRoute(context.SealCertKind, context.SupplierKeyKind);
    if (route == SealRoute::CloudSeal)
        return TCloudSeal(context).Seal(AinFName, AoutFName);

    platform::Prompter& prompter = context.prompter ? *context.prompter : platform::Prompter::instance();
    if (QFileInfo::exists(AoutFName) && !QFile::remove(AoutFName)) {
        // A stale output would pass the test below without a seal.
        LogInfo(QStringLiteral("DovIvod_XZCA: the earlier output cannot be removed: ") + AoutFName);
        return 0;
    }
    QString inMd5;
    try {
        // An input that cannot be read ends the call before any tool starts; the reason goes to
        // the log only.
        inMd5 = ClientHelpers::FileMD5Hex(AinFName);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("DovIvod_XZCA: ") + QString::fromUtf8(e.what()));
        return 0;
    }

    // The file name is appended without a separator, so sealToolDir must end with a slash.
    const QString tool = context.sealToolDir + SealToolFile(route);
    if (!QFileInfo(tool).isFile()) {
        prompter.message(QStringLiteral("没有安装CA签章程序！"), QStringLiteral("错误"), platform::Prompter::Icon::Error);
        return 0;
    }
    const int inPages = pageCount(AinFName);

    // The seal result file and the sealed copy go with this folder.
    std::unique_ptr<docgen::pdf::RunTempScope> scope;
    try {
        scope = std::make_unique<docgen::pdf::RunTempScope>(context.tempDir);
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("DovIvod_XZCA: ") + QString::fromUtf8(e.what()));
        return 0;
    }
    const QString resultFile = ClientHelpers::NewTempFileName(scope->path(), QStringLiteral(".txt"));
    // The tool takes its arguments by position, so their order must stay. The last one joins both
    // numbers: the second of five PDFs gives "5,2".
    const QStringList args{AinFName,
                           AoutFName,
                           resultFile,
                           QStringLiteral("1"),
                           QStringLiteral("1"),
                           route == SealRoute::Sennick ? QStringLiteral("1") : QStringLiteral("0"),
                           QStringLiteral("%1,%2").arg(AZwjgs).arg(ADqwjgs)};
    platform::RunOptions options;
    options.pump = context.pump;
    // The name travels as a NAME=value environment entry; a name of blanks alone adds none.
    if (!context.supplierName.trimmed().isEmpty())
        options.extraEnv << QString::fromLatin1(platform::kSealSupplierVariable) + QLatin1Char('=')
                                + context.supplierName.trimmed();

    // The number of tries has no limit: the loop ends when an output is accepted or the user
    // declines.
    for (;;) {
        LogInfo(QStringLiteral("DovIvod_XZCA: ") + tool);
        const platform::RunResult run = platform::runAndWait(tool, args, options);
        // A failed start does not leave the loop; after its message the same check decides whether
        // the retry question follows.
        if (!run.started)
            prompter.message(run.errorText, QStringLiteral("错误"), platform::Prompter::Icon::Error);
        const bool sealed = route == SealRoute::Tavrel ? tavrelSealed(AinFName, AoutFName, resultFile)
                                                        : changedOutput(AoutFName, inMd5);
        if (sealed)
            break;
        if (!prompter.ask(kNotSealedAsk, QStringLiteral("错误提示"))) {
            // Every caller stops here; the bidder hears where things stand.
            prompter.message(kNotSealedEnd, QStringLiteral("提示"));
            return 0;
        }
    }

    // The acceptance test runs on a copy, so no viewer holds the output.
    const QString suffix = QFileInfo(AoutFName).suffix();
    const QString copy =
        ClientHelpers::NewTempFileName(scope->path(), suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    if (!QFile::copy(AoutFName, copy))
        return 0;
    // Sealing must not change the page count: a 12-page input whose sealed copy has 11 or 13 pages
    // is refused.
    if (pageCount(copy) != inPages) {
        prompter.message(kPagesDiffer, QStringLiteral("提示"));
        QFile::remove(copy);
        return 0;
    }
    // For Sennick the page comparison above is the deciding test; the viewer's count is not used.
    if (route == SealRoute::Sennick) {
        if (context.GetPdfCount)
            context.GetPdfCount(copy);
        QFile::remove(copy);
        return 1;
    }
    // Without GetPdfCountByFile the count is 0, so a Tavrel or Gossamy output is refused when that
    // function is not set.
    const int viewerPages = context.GetPdfCountByFile ? context.GetPdfCountByFile(copy) : 0;
    QFile::remove(copy);
    if (viewerPages < 1) {
        prompter.message(kViewerFailed, QStringLiteral("提示"));
        return 0;
    }
    return 1;
}

} // namespace exportseal
