/*
 * Runs the environment check and turns its findings into an ordered stream of grid commands.
 * RunChecks first asks the Office probe, then walks the certificate table in sign/seal pairs, and
 * hands each change to the post callback. ResultGrid::apply replays the same commands into plain
 * rows, so row numbers in a command are valid only if all earlier commands have been applied in
 * order. The checks keep no copy of the grid: RunChecks works out row positions itself from the
 * number of children it has inserted.
 */
#include "tools/envcheck/CheckRun.h"

#include "common/log4me.h"
#include "export/ca/TokenOps.h"
#include "platform/Paths.h"
#include "platform/seal/ComponentRegistry.h"

#include <stdexcept>

namespace envcheck {

namespace {

// These literals are decoded with QString::fromUtf8, so they must be compiled as UTF-8 bytes.
const char kOfficeHeading[] = "校验能否将Office文件转换为PDF文件：";
const char kOfficePassed[] = "校验可以将Office文件转换为PDF文件！";
const char kOfficeFailed[] = "校验不能将Office文件转换为PDF文件！";
// Stands in as the explanation when the Office probe fails with a blank reason.
const char kOfficeNoVba[] = "本系不能调用office VBA 需要重新安装完整版系统！";
const char kCertHeading[] = "校验数字证书（电子钥匙）驱动程序：";
// RunChecks puts the authority's prefix directly in front of this text and the two seal texts, for
// example 北京CA数字证书…; kNoAuthority is shown without a prefix.
const char kSignPassed[] = "CA数字证书（电子钥匙）签名和加密解密服务正常！";
const char kSealPassed[] = "CA数字证书（电子钥匙）电子签章服务正常！";
const char kSealFailed[] = "CA数字证书（电子钥匙）电子签章服务异常！";
const char kNoAuthority[] = "CA数字证书（电子钥匙）校验失败，请安装驱动程序！";

} // namespace

const std::vector<CaProbe>& caProbes()
{
    // Row order is part of the contract: an even index holds a sign probe and the next odd index
    // the seal probe of the same authority. RunChecks steps by two and takes the prefix from the
    // even row, and the Test... wrappers in the header use fixed indices, so a row inserted in the
    // middle shifts them all.
    static const std::vector<CaProbe> probes{
        {"TestHncaSign_SM2", "华测", "Start TestHncaSign_SM2...", "End TestHncaSign_SM2...", false,
         "{990AC2E1-4439-436A-823A-F96855361CB3}"},
        {"TestHncaSealPdf", "华测", "Start TestHncaSealPdf...", "End TestHncaSealPdf...", false,
         "{66CDF03C-5C9A-44CA-89B1-2E82DD31AEC8}"},
        {"TestXACAjjm", "信安", "Start TestXACAjjm...", "End TestXACAjjm...", true,
         "{17F8D3CF-857C-4D7C-9355-7A2398930B6A}"},
        {"TestXACAPdf", "信安", "Start Test XACA Pdf (PDFReader) ...", "End TestXACAPdf...", true,
         "{39E08D82-C8AC-4934-BE07-F6E816FD47A1}"},
        {"TestSZCAjjm", "深圳", "Start TestSZCAjjm...", "End TestSZCAjjm...", true,
         "{31D9C2D1-3BEC-4B25-87D6-16F6C3D75DE6}", platform::classid::SzcaUKeyEngines},
        {"TestSZCAPdf", "深圳", "Start Test SZCA Pdf (SZCAPdfSignCtrl) ...", "End TestSZCAPdf...", true,
         "{27DD22AC-F026-49FB-8733-AABB4DA82B8C}", platform::classid::SZPdfReader},
        {"TestBJCAjjm", "北京", "Start TestBJCAjjm...", "End TestBJCAjjm...", true,
         "{3F367B74-92D9-4C5E-AB93-234F8A91D5E6}", platform::classid::NetONEXMainX},
        {"TestBJCAPdf", "北京", "Start Test BJCA Pdf (BJCADovIvod) ...", "End TestBJCAPdf...", true,
         "{1A5F8EA9-5A10-47EF-81E7-DF7AD23955BC}", platform::classid::TZPDFViewer},
        {"TestHBCAjjm", "湖北", "Start TestHBCAjjm...", "End TestHBCAjjm...", true,
         "{18201FEF-1AC1-4900-8862-5EC6154BB307}"},
        {"TestHBCAPdf", "湖北", "Start Test HBCA Pdf (SZCAPdfSignCtrl) ...", "End TestHBCAPdf...", true,
         "{27DD22AC-F026-49FB-8733-AABB4DA82B8C}", platform::classid::SZPdfReader},
    };
    return probes;
}

// --- the grid ------------------------------------------------------------------

void ResultGrid::apply(const GridCommand& c)
{
    // Rejects a bad row before anything is changed, so a command that throws here leaves the rows
    // as they were.
    auto at = [this](int row) -> ResultRow& {
        if (row < 0 || row >= int(m_rows.size()))
            throw std::out_of_range("grid row");
        return m_rows[size_t(row)];
    };
    switch (c.kind) {
    case GridCommand::InitGrid:
    case GridCommand::Layout:
        // Both layouts drop every earlier row and leave one blank row, which the following
        // SetHeading for row 0 fills. The button, visibility and timer flags are not reset.
        m_rows.assign(1, ResultRow{});
        runLayout = c.kind == GridCommand::Layout;
        break;
    case GridCommand::SetHeading:
        at(c.row).heading = true;
        at(c.row).text = c.text;
        break;
    case GridCommand::AppendHeading:
        m_rows.push_back(ResultRow{true, c.text});
        break;
    case GridCommand::InsertChild:
        // A row equal to the size is allowed and appends. Rows at or below the insertion point
        // move down by one, and no heading's span is adjusted, so the issuer must send SetSpan
        // itself.
        if (c.row < 0 || c.row > int(m_rows.size()))
            throw std::out_of_range("grid row");
        m_rows.insert(m_rows.begin() + c.row, ResultRow{false, c.text});
        break;
    case GridCommand::SetText:
        at(c.row).text = c.text;
        break;
    case GridCommand::SetIcon:
        (c.column == 2 ? at(c.row).mark : at(c.row).result) = c.value;
        break;
    case GridCommand::SetSpan:
        at(c.row).span = c.value;
        break;
    case GridCommand::EnableButton:
        buttonEnabled = c.value != 0;
        break;
    case GridCommand::ActivityOn:
        activityIndicatorZt = true;
        break;
    case GridCommand::ShowGrid:
        gridVisible = true;
        break;
    case GridCommand::StopIndicator:
        indicatorAnimating = false;
        break;
    case GridCommand::ArmTimerZt:
        timerZtArmed = true;
        break;
    }
}

// --- the checks ----------------------------------------------------------------

THestrinChecks::THestrinChecks()
{
    testDocument = platform::programDir() + QStringLiteral("temp.doc");
    // The component registered for the class id, created and freed at once;
    // the key stores count as the export counts them.
    createComponent = [](const QString& classId) {
        // Both sides are upper-cased, so the spelling of the hex digits does not matter. For these
        // two ids the answer comes from the usable keys, and the registry is not asked.
        const QString id = classId.toUpper();
        if (id == QString::fromLatin1(platform::classid::NetONEXMainX).toUpper())
            return !exportca::usableKeys(encpack::ProviderKind::General).isEmpty();
        if (id == QString::fromLatin1(platform::classid::SzcaUKeyEngines).toUpper())
            return !exportca::usableKeys(encpack::ProviderKind::Province).isEmpty();
        return platform::ComponentRegistry().canCreate(classId);
    };
}

void THestrinChecks::issue(GridCommand::Kind kind, int row, int column, int value, const QString& text)
{
    // Without a receiver the command is dropped, so the checks can run with no window attached.
    if (post)
        post(GridCommand{kind, row, column, value, text});
}

int THestrinChecks::TestOfficeVBA(QString& AReason)
{
    AReason.clear();
    // Works on a copy so that the default message handler, which captures this object, is not
    // stored in officeOptions. A handler the caller has set is kept.
    OfficeProbeOptions options = officeOptions;
    if (!options.exportFailed && showMessage)
        options.exportFailed = [this] { showMessage(QString::fromUtf8(kCheckExportFailed)); };
    try {
        // The leading :: is required; without it the name would resolve to this member and fail to
        // match the arguments.
        return ::TestOfficeVBA(AReason, testDocument, options);
    } catch (...) {
        LogInfo(QStringLiteral("Get process name except!"));
        // Any nonzero value counts as failure in RunChecks, so an exception ends as a failed
        // Office row and the certificate probes still run.
        return 1;
    }
}

int THestrinChecks::probe(int i, QString& AReason)
{
    // at() throws for an index outside the table, and it does so before the try block, so the
    // caller sees that exception.
    const CaProbe& p = caProbes().at(size_t(i));
    LogInfo(QString::fromUtf8(p.firstLine));
    // Stays -1 unless a component could be created; an unset factory or an exception therefore
    // also counts as failed. The suite's component is tried only after the first one returned
    // false.
    int result = -1;
    try {
        // Created and freed at once; nothing of it is called.
        if (createComponent
            && (createComponent(QString::fromLatin1(p.classId))
                || (p.suiteClassId && createComponent(QString::fromLatin1(p.suiteClassId)))))
            result = 0;
    } catch (...) {
        result = -1;
    }
    // The reason is empty after every completed probe; only the return value carries the outcome.
    AReason.clear();
    LogInfo(QString::fromUtf8(p.lastLine) + (p.lastLineNumbered ? QString::number(result) : QString()));
    return result;
}

void THestrinChecks::RunChecks()
{
    try {
        issue(GridCommand::EnableButton, 0, 0, 0);
        issue(GridCommand::ActivityOn);
        issue(GridCommand::ShowGrid);
        issue(GridCommand::Layout);
        issue(GridCommand::SetHeading, 0, 0, 0, QString::fromUtf8(kOfficeHeading));
        issue(GridCommand::AppendHeading, 0, 0, 0, QString::fromUtf8(kCertHeading));
        // Row of the certificate heading. It moves to 2 when the Office explanation is inserted at
        // row 1, and everything below is placed relative to it.
        int certRow = 1;

        QString reason;
        if (TestOfficeVBA(reason) == 0) {
            issue(GridCommand::SetText, 0, 0, 0, QString::fromUtf8(kOfficePassed));
            issue(GridCommand::SetIcon, 0, 4, IconPassed);
        } else {
            issue(GridCommand::SetText, 0, 0, 0, QString::fromUtf8(kOfficeFailed));
            // The reason can be blank, for instance when the probe threw before setting it, and
            // the child row needs some text.
            const QString why = reason.trimmed().isEmpty() ? QString::fromUtf8(kOfficeNoVba) : reason;
            issue(GridCommand::InsertChild, 1, 0, 0, why);
            issue(GridCommand::SetSpan, 0, 0, 2);
            issue(GridCommand::SetIcon, 1, 2, IconExplains);
            issue(GridCommand::SetIcon, 0, 4, IconFailed);
            certRow = 2;
        }

        int children = 0;
        // Appends one child under the certificate heading and widens its span to match. With
        // certRow 2, the first child goes to row 3 with span 2 and the second to row 4 with span
        // 3.
        auto addChild = [&](const QString& text, int mark, int result) {
            ++children;
            const int row = certRow + children;
            issue(GridCommand::InsertChild, row, 0, 0, text);
            issue(GridCommand::SetSpan, certRow, 0, children + 1);
            if (mark != IconNone)
                issue(GridCommand::SetIcon, row, 2, mark);
            issue(GridCommand::SetIcon, row, 4, result);
        };

        int passed = 0;
        const std::vector<CaProbe>& probes = caProbes();
        // The bound i + 1 keeps the seal index inside the table even if the number of rows were
        // odd.
        for (size_t i = 0; i + 1 < probes.size(); i += 2) {
            const QString prefix = QString::fromUtf8(probes[i].prefix);
            if (probe(int(i), reason) != 0)
                continue;
            // Counts authorities whose sign probe passed. When that probe fails, the seal probe is
            // skipped and the authority gets no row; a failed seal does not lower the count.
            ++passed;
            addChild(prefix + QString::fromUtf8(kSignPassed), IconNone, IconPassed);
            if (probe(int(i + 1), reason) == 0)
                addChild(prefix + QString::fromUtf8(kSealPassed), IconNone, IconPassed);
            else
                addChild(prefix + QString::fromUtf8(kSealFailed), IconExplains, IconFailed);
        }
        if (passed == 0) {
            // The heading gets a result icon only here; when at least one authority passed, the
            // icons are on the child rows alone.
            issue(GridCommand::SetIcon, certRow, 4, IconFailed);
            addChild(QString::fromUtf8(kNoAuthority), IconExplains, IconFailed);
        }
    } catch (const std::exception& e) {
        LogInfo(QStringLiteral("check run ended early: ") + QString::fromUtf8(e.what()));
    }
    // Placed after the catch so that a run cut short by a std::exception still enables the button,
    // stops the indicator and arms the timer.
    issue(GridCommand::EnableButton, 0, 0, 1);
    issue(GridCommand::ShowGrid);
    issue(GridCommand::StopIndicator);
    issue(GridCommand::ArmTimerZt);
}

} // namespace envcheck
