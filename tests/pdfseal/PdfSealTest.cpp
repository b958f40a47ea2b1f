// Sealing a bid PDF through the seal tools: the route table shown by
// stand-in tools that record their arguments, the failure table, and the
// real tool forms sealing with the arguments the routine passes (checked
// with pdfsig and pdfinfo). Every call's run folder must be empty after it.

#include "docgen/forms/PDFiumMain.h"
#include "docgen/forms/UnitShowPdf.h"
#include "export/seal/PdfSeal.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/SealEngine.h"
#include "platform/seal/SoftwareToken.h"
#include "tests/seal/SealFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace suite::test;
using exportseal::SealRoute;

namespace {

// Opens the suite's token, both directly through SoftwareToken and through the real tool forms.
const QString kPin = QStringLiteral("8642");
// The bare question. The expected lists put the kind and caption in front of it to match shown().
const QString kAsk = QStringLiteral("您盖章失败(未完成签章)，是否重新签章？");
// What a No to the question ends with (it said nothing before).
const QString kDeclined = QStringLiteral("message:提示:没有完成签章：投标PDF文件未签章，投标文件不能导出。");
// Differs from kTwo only in its exclamation marks, and these tell which check failed: four for a
// wrong page count or an unreadable output, two when the viewer cannot count the input's pages.
const QString kFour = QStringLiteral("生成的签章PDF有误！不能导出投标文件！！！！");
const QString kTwo = QStringLiteral("生成的签章PDF有误！不能导出投标文件！！");

// The tools are shell scripts that a test writes into toolDir with tool(). seal() runs the real
// routine on them and checks the run folder, after which argsOf() and shown() tell which tool ran,
// with what, and what the user saw.
class PdfSealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"openssl", "qpdf", "pdfsig", "pdfinfo"})
            if (!haveTool(QString::fromLatin1(tool)))
                return;
        s_dir = new ScratchDir;
        if (!makeToken(s_dir->file(QStringLiteral("token"))))
            return;
        makePlainPdf(s_dir->file(QStringLiteral("in.pdf")), 2);
        // One page more than in.pdf, for the case where a tool returns a different document.
        makePlainPdf(s_dir->file(QStringLiteral("three.pdf")), 3);
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        if (!s_ready)
            SUITE_MISSING_PIECE("needs openssl, qpdf, pdfsig and pdfinfo");
        // The trailing slash matters, as tool() and argsOf() append the tool's name directly.
        toolDir = dir.file(QStringLiteral("prog/tool/SealTool/DUNMERE/"));
        runDir = dir.file(QStringLiteral("run"));
        QDir().mkpath(toolDir);
        QDir().mkpath(runDir);
        in = s_dir->file(QStringLiteral("in.pdf"));
        out = dir.file(QStringLiteral("out.pdf"));
        // A question without a queued answer gets No, so a failing tool ends with kDeclined and is
        // not run again and again.
        prompter.defaultAnswer = platform::Prompter::Answer::No;
    }

    // Built anew for each seal. Its callbacks and pointers refer to the fixture, which therefore
    // has to outlive the call.
    exportseal::TSealContext context(int sealCertKind, int supplierKeyKind)
    {
        exportseal::TSealContext c;
        c.SealCertKind = sealCertKind;
        c.SupplierKeyKind = static_cast<std::uint8_t>(supplierKeyKind);
        c.sealToolDir = toolDir;
        c.tempDir = runDir;
        c.GetPdfCount = [this](const QString& f) {
            // Counted because only one route is meant to use this callback;
            // RouteTableWithRecordingTools checks that.
            ++showPdfCalls;
            return showPdf.GetPdfCount(f);
        };
        c.GetPdfCountByFile = [this](const QString& f) { return viewer.GetPdfCountByFile(f); };
        c.prompter = &prompter;
        c.settings = &settings;
        c.supplierName = QStringLiteral("测试投标单位");
        return c;
    }

    // A stand-in tool: records its arguments beside itself, then runs body.
    void tool(const QString& name, const QString& body)
    {
        const QString path = toolDir + name;
        // Writes one argument per line to a file named after the tool, and the supplier name from
        // the environment to a second one. The body comes last, so its exit status is the one the
        // routine sees.
        writeFile(path, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                         "printf '%s' \"$ORLINDE_SEAL_SUPPLIER\" > \"$0.supplier\"\n"
                         + body + "\n")
                            .toUtf8());
        // A newly written file is not executable, and the routine could not start it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList argsOf(const QString& name) const
    {
        const QByteArray text = readFile(toolDir + name + QStringLiteral(".args"));
        // A missing file gives an empty list, which the route test reads as a tool that did not
        // run. Empty arguments would be dropped along with the final line end, so the expected
        // count of seven also shows that none was empty.
        return text.isNull() ? QStringList() : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList shown() const
    {
        QStringList list;
        for (const auto& s : prompter.shown())
            list << s.kind + QLatin1Char(':') + s.caption + QLatin1Char(':') + s.text;
        return list;
    }
    int seal(int sealCertKind, int supplierKeyKind, const QString& input = {})
    {
        // The 3 and 2 reach the tool joined as its last argument, "3,2".
        const int r = exportseal::DovIvod_XZCA(context(sealCertKind, supplierKeyKind), input.isEmpty() ? in : input,
                                               out, 3, 2);
        // Checked after every call, failed ones included; hidden files count as leftovers too.
        EXPECT_EQ(QDir(runDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
        return r;
    }

    static inline ScratchDir* s_dir = nullptr;
    static inline bool s_ready = false;
    ScratchDir dir;
    QString toolDir, runDir, in, out;
    platform::ScriptedPrompter prompter;
    platform::SettingsStore settings{dir.file(QStringLiteral("registry.ini"))};
    TfrmShowPdf showPdf;
    TPDFiumMainForm viewer;
    int showPdfCalls = 0;
};

// The output that passes: the input with bytes after its end.
const QString kGoodSeal = QStringLiteral("cp \"$1\" \"$2\" && printf '\\n%%%% sealed\\n' >> \"$2\" && echo x > \"$3\"");

} // namespace

// The order of the rules shows where two could apply: certificate kind 1 beats supplier kind 8
// (1/8 gives Sennick), and supplier kind 8 beats certificate kind 2 (2/8 gives Tavrel). What
// matches neither, such as 3/2, goes to Gossamy.
TEST(PdfSealRoute, FirstMatchWins)
{
    const struct {
        int seal;
        int supplier;
        SealRoute route;
    } cases[] = {
        {0, 0, SealRoute::Gossamy}, {1, 0, SealRoute::Sennick}, {2, 0, SealRoute::CloudSeal},
        {0, 8, SealRoute::Tavrel},  {1, 8, SealRoute::Sennick}, {2, 8, SealRoute::Tavrel},
        {3, 2, SealRoute::Gossamy},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportseal::ChooseSealRoute(c.seal, static_cast<std::uint8_t>(c.supplier)), c.route)
            << c.seal << "/" << c.supplier;
}

TEST_F(PdfSealTest, RouteTableWithRecordingTools)
{
    const struct {
        int seal;
        int supplier;
        const char* tool;     // nullptr: the cloud seal
        // The sixth argument the tool should get, "1" for sennick and "0" for the other two.
        const char* qr;
    } cases[] = {
        {0, 0, "gossamy", "0"}, {1, 0, "sennick", "1"}, {2, 0, nullptr, nullptr},
        {0, 8, "tavrel", "0"},  {1, 8, "sennick", "1"}, {2, 8, "tavrel", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.seal).arg(c.supplier).toStdString());
        for (const char* name : {"sennick", "tavrel", "gossamy"}) {
            // A record left by the previous case would look like a tool that ran. All three tools
            // are installed each time, so a wrong choice shows up as the wrong name and not as a
            // missing program.
            QFile::remove(toolDir + QString::fromLatin1(name) + QStringLiteral(".args"));
            tool(QString::fromLatin1(name), kGoodSeal);
        }
        prompter.clear();
        showPdfCalls = 0;
        const int result = seal(c.seal, c.supplier);
        QStringList ran;
        for (const char* name : {"sennick", "tavrel", "gossamy"})
            if (!argsOf(QString::fromLatin1(name)).isEmpty())
                ran << QString::fromLatin1(name);
        if (!c.tool) {
            // The cloud seal; without the component's install entry it stops there.
            EXPECT_EQ(ran, QStringList());
            EXPECT_EQ(result, 0);
            EXPECT_EQ(shown(), QStringList{QStringLiteral("message:提示:没有安装签章驱动程序，请先安装签章驱动程序！")});
            continue;
        }
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(c.tool)});
        const QStringList args = argsOf(QString::fromLatin1(c.tool));
        // Must hold before the arguments are read by index.
        ASSERT_EQ(args.size(), 7);
        EXPECT_EQ(args[0], in);
        EXPECT_EQ(args[1], out);
        // The third argument is a text file for the tool to write, placed in the run folder that
        // must be empty afterwards.
        EXPECT_TRUE(args[2].startsWith(QFileInfo(runDir).absoluteFilePath() + QLatin1Char('/'))) << args[2].toStdString();
        EXPECT_TRUE(args[2].endsWith(QStringLiteral(".txt")));
        EXPECT_EQ(args.mid(3), (QStringList{QStringLiteral("1"), QStringLiteral("1"), QString::fromLatin1(c.qr),
                                            QStringLiteral("3,2")}));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown(), QStringList());
        // The tool is told whose key may seal.
        EXPECT_EQ(QString::fromUtf8(readFile(toolDir + QString::fromLatin1(c.tool) + QStringLiteral(".supplier"))),
                  QStringLiteral("测试投标单位"));
        EXPECT_EQ(showPdfCalls, QString::fromLatin1(c.tool) == QLatin1String("sennick") ? 1 : 0);
        // The bytes that kGoodSeal appends are a comment line, so the output is still a
        // well-formed PDF.
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}).exitCode, 0);
    }
}

TEST_F(PdfSealTest, FailureTable)
{
    const QString three = s_dir->file(QStringLiteral("three.pdf"));
    const QString notPdf = dir.file(QStringLiteral("notpdf.pdf"));
    // Longer than ten bytes, so a copy of it counts as output and the case gets to the page count.
    writeFile(notPdf, "no PDF at all\n");
    // A stand-in that seals only from its second run on.
    const QString secondRun = QStringLiteral("if [ -e \"$0.once\" ]; then ") + kGoodSeal
        + QStringLiteral("; else touch \"$0.once\"; cp \"$1\" \"$2\"; fi");
    // The size limit lies between two rows: ten bytes count as no output and lead to the question,
    // eleven count as output and fail at the page count. The last two rows use the same broken
    // input and differ only in the tool, as Sennick's route does not need the viewer's count.
    const struct {
        const char* name;
        int seal;
        QString body;
        QString input;
        QList<platform::Prompter::Answer> answers;
        QStringList shown;
        int result;
    } cases[] = {
        {"unchanged output, No", 0, QStringLiteral("cp \"$1\" \"$2\""), {}, {platform::Prompter::Answer::No},
         {QStringLiteral("ask:错误提示:") + kAsk, kDeclined}, 0},
        {"unchanged, Yes, then sealed", 1, secondRun, {}, {platform::Prompter::Answer::Yes},
         {QStringLiteral("ask:错误提示:") + kAsk}, 1},
        {"no output", 0, QStringLiteral("true"), {}, {}, {QStringLiteral("ask:错误提示:") + kAsk, kDeclined}, 0},
        {"ten bytes", 0, QStringLiteral("printf 0123456789 > \"$2\""), {}, {},
         {QStringLiteral("ask:错误提示:") + kAsk, kDeclined}, 0},
        {"eleven bytes", 0, QStringLiteral("printf 0123456789A > \"$2\""), {}, {}, {QStringLiteral("message:提示:") + kFour}, 0},
        {"another page count", 0, QStringLiteral("cp \"") + three + QStringLiteral("\" \"$2\""), {}, {},
         {QStringLiteral("message:提示:") + kFour}, 0},
        {"the viewer cannot open it", 0, kGoodSeal, notPdf, {}, {QStringLiteral("message:提示:") + kTwo}, 0},
        {"Sennick does not ask the viewer's count", 1, kGoodSeal, notPdf, {}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker file lies beside the tool and outlives a case; left there, it would make
        // secondRun seal at its first run.
        QFile::remove(toolDir + QStringLiteral("gossamy.once"));
        QFile::remove(toolDir + QStringLiteral("sennick.once"));
        // Both get the same body, and the case's kind decides which one runs: 0 gossamy, 1
        // sennick.
        tool(QStringLiteral("gossamy"), c.body);
        tool(QStringLiteral("sennick"), c.body);
        prompter.clear();
        for (const auto a : c.answers)
            prompter.queueAnswer(a);
        EXPECT_EQ(seal(c.seal, 0, c.input), c.result);
        EXPECT_EQ(shown(), c.shown);
    }

    // No tool at all.
    QFile::remove(toolDir + QStringLiteral("gossamy"));
    prompter.clear();
    EXPECT_EQ(seal(0, 0), 0);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("message:错误:没有安装CA签章程序！")});
    // An earlier output is gone before the tool runs.
    writeFile(out, "old output of a previous seal");
    tool(QStringLiteral("gossamy"), QStringLiteral("test ! -e \"$2\" && ") + kGoodSeal);
    prompter.clear();
    EXPECT_EQ(seal(0, 0), 1);
}

TEST_F(PdfSealTest, TavrelWithoutOutput)
{
    // An input that carries a seal already.
    const QString sealedIn = dir.file(QStringLiteral("sealed-in.pdf"));
    {
        platform::SoftwareToken token;
        ASSERT_EQ(token.openWithPin(s_dir->file(QStringLiteral("token")), true, kPin.toUtf8()),
                  platform::SoftwareToken::Status::Ok);
        platform::SealEngine engine;
        ASSERT_TRUE(engine.open(in));
        ASSERT_TRUE(engine.placeSeal(0, QRectF(72, 72, 100, 100)));
        ASSERT_TRUE(engine.save(sealedIn, token));
    }
    // The tool writes its text file but no output. For an input that is already sealed this counts
    // as success, and the output must then equal the input byte for byte.
    tool(QStringLiteral("tavrel"), QStringLiteral("echo x > \"$3\""));
    EXPECT_EQ(seal(0, 8, sealedIn), 1);
    EXPECT_EQ(shown(), QStringList());
    EXPECT_EQ(readFile(out), readFile(sealedIn));
    EXPECT_TRUE(runTool(QStringLiteral("pdfsig"), {out}).out.contains("Signature is Valid."));

    // The same for an input without a seal is a failed seal.
    QFile::remove(out);
    prompter.clear();
    // The same tool and kinds as above; only the missing seal in the input turns success into the
    // question. The default No ends it, and the input must not have been copied to the output.
    EXPECT_EQ(seal(0, 8), 0);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("ask:错误提示:") + kAsk, kDeclined}));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(PdfSealTest, RealToolForms)
{
    const QString token = s_dir->file(QStringLiteral("token"));
    const struct {
        int seal;
        int supplier;
        const char* tool;
    } cases[] = {{1, 0, "sennick"}, {0, 8, "tavrel"}, {0, 0, "gossamy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        QFile::remove(out);
        // The script adds the token, PIN and seal options and passes the routine's own seven
        // arguments on after the double dash. exec makes the tool's exit status that of the
        // script.
        tool(QString::fromLatin1(c.tool),
             QStringLiteral("exec \"%1\" %2 --token \"%3\" --pin %4 --seal 0:200:200 --press save -- \"$@\"")
                 .arg(QStringLiteral(SEALTOOL_RUN), QString::fromLatin1(c.tool), token, kPin));
        prompter.clear();
        EXPECT_EQ(seal(c.seal, c.supplier), 1);
        EXPECT_EQ(shown(), QStringList());
        // Exactly one valid signature, so a tool that sealed twice would fail here as well.
        EXPECT_EQ(runTool(QStringLiteral("pdfsig"), {out}).out.count("Signature is Valid."), 1);
        // The run of blanks is pdfinfo's column layout. The page count must still be that of the
        // input.
        EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {out}).out.contains("Pages:           2"));
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), out}).exitCode, 0);
    }
}
