// The seal tools: arguments, modes, the seal road checked with pdfsig, qpdf
// and pdfinfo, the result file byte by byte, the confirm panel, the call
// sequences of the three controls and the staged programs as processes.

#include "common/log4me.h"
#include "platform/FileReplace.h"
#include "tests/pdf/PdfFixtures.h"
#include "tests/seal/SealFixtures.h"
#include "tests/sealtools/SealToolHarness.h"
#include "tests/support/TestSupport.h"
#include "tools/seal/SealControl.h"
#include "tools/seal/SealFacades.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

using namespace suite::test;
using seal::SealTool;

namespace {

// Used for the suite's token, which is made from a default recipe, and set by hand on the two keys
// of the chooser test.
const QString kPin = QStringLiteral("8642");
// These texts are compared whole with the message boxes, so a change of wording in the tools has
// to be made here as well.
const QString kOpenFailed = QStringLiteral("打开投标文件失败，请重新生成标书");
const QString kNoSeal = QStringLiteral("没有对PDF文件签章，不能导出!");
const QString kSaveFailed = QStringLiteral("保存签章后的PDF文件出错！");

const SealTool kTools[] = {SealTool::Sennick, SealTool::Tavrel, SealTool::Gossamy};

// More than a trace label: the names also form the staged programs' file names and the settings
// files of the chooser test.
const char* toolName(SealTool t)
{
    return t == SealTool::Sennick ? "sennick" : t == SealTool::Tavrel ? "tavrel" : "gossamy";
}

// The digest comes from an outside program, so it does not share code with the tools under test.
// md5sum prints 32 lower-case hex digits before the file name; tests that expect capitals convert
// it.
QString md5sum(const QString& path)
{
    const ToolResult r = runTool(QStringLiteral("md5sum"), {path});
    return QString::fromLatin1(r.out.left(32));
}

// xxd -p breaks its output after 30 bytes. A result file with a byte order mark and a digest has
// 35 bytes and so takes two lines, which are joined here to compare as one string.
QString xxd(const QString& path)
{
    return QString::fromLatin1(runTool(QStringLiteral("xxd"), {QStringLiteral("-p"), path}).out).remove(QLatin1Char('\n'));
}

// Gives the same form as xxd() for a text in UTF-8: "OK" becomes 4f4b.
QString hex(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

// The token and the plain PDF are made once and shared by the tests, which must leave them
// unchanged; whatever a test writes goes to its own dir.
class SealToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Returning early leaves s_ready false and s_dir null. SetUp() reports the missing piece
        // for each test, as this static step has no test of its own to report it in.
        for (const char* tool : {"openssl", "qpdf", "pdfsig", "pdfinfo", "md5sum", "xxd"})
            if (!haveTool(QString::fromLatin1(tool)))
                return;
        s_dir = new ScratchDir;
        QString why;
        if (!makeToken(s_dir->file(QStringLiteral("token")), {}, &why))
            return;
        // Two pages, because tests seal page 0 and page 1 and expectSealed() looks for a page
        // count of 2.
        makePlainPdf(s_dir->file(QStringLiteral("in.pdf")), 2);
        s_ready = true;
    }
    static void TearDownTestSuite()
    {
        // After an early return in the setup this deletes a null pointer, which does nothing.
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        if (!s_ready)
            SUITE_MISSING_PIECE("needs openssl, qpdf, pdfsig, pdfinfo, md5sum and xxd");
        in = s_dir->file(QStringLiteral("in.pdf"));
        // Neither file exists yet. Many tests take their absence as proof that nothing was
        // written, so a test that loops over the tools has to remove them between rounds.
        out = dir.file(QStringLiteral("out.pdf"));
        res = dir.file(QStringLiteral("result.txt"));
    }

    // Harnesses of one test share one settings file. The three values written below come back in
    // the expected calls of ControlCallSequences: host and AppKey in SetValue, LoginValue as the
    // first argument of Login.
    std::unique_ptr<SealToolHarness> harness()
    {
        auto h = std::make_unique<SealToolHarness>(dir.file(QStringLiteral("registry.ini")),
                                                   s_dir->file(QStringLiteral("token")));
        const QString key = QStringLiteral("Software/Sennick/MobileSigning");
        h->store.writeString(key, QStringLiteral("MobileHost"), QStringLiteral("sign.example"));
        h->store.writeString(key, QStringLiteral("AppKey"), QStringLiteral("K31"));
        h->store.writeString(key, QStringLiteral("LoginValue"), QStringLiteral("ab"));
        return h;
    }

    // Checks a sealed output with the outside tools.
    void expectSealed(const QString& path, int signatures)
    {
        // Counts the signatures that match the file's bytes, so one broken by a later save lowers
        // the number. What pdfsig says of the certificate is on another line and is not looked at.
        EXPECT_EQ(runTool(QStringLiteral("pdfsig"), {path}).out.count("Signature is Valid."), signatures);
        // qpdf returns 0 only without errors and without warnings, so a file it could merely
        // repair fails here.
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
        // The spaces are pdfinfo's column padding and part of the match. The page count is fixed,
        // so pass only files made from in.pdf.
        EXPECT_TRUE(runTool(QStringLiteral("pdfinfo"), {path}).out.contains("Pages:           2"));
    }

    static inline ScratchDir* s_dir = nullptr;
    static inline bool s_ready = false;
    ScratchDir dir;
    QString in, out, res;
};

} // namespace

// A plain TEST outside the fixture, so it runs even where openssl or the PDF programs are missing.
TEST(SealToolFrame, ResultFileTextsAndLayout)
{
    ScratchDir dir;
    const QString f = dir.file(QStringLiteral("r.txt"));
    // Blank texts write nothing and make no file; an existing file stays.
    for (const QString& blank : {QString(), QStringLiteral("  \t\r\n")}) {
        // Success is reported although there is no file: true means that nothing went wrong, not
        // that something was written.
        EXPECT_TRUE(seal::StringToFile_Enc(f, blank, QStringConverter::Utf8, true));
        EXPECT_FALSE(QFileInfo::exists(f));
    }
    // The last argument decides on the byte order mark: false writes the two letters alone, true
    // puts EF BB BF before them, as checked below.
    ASSERT_TRUE(seal::StringToFile_Enc(f, QStringLiteral("OK"), QStringConverter::Utf8, false));
    EXPECT_EQ(readFile(f), QByteArray("OK"));
    // A blank text must not empty a result that is already there.
    EXPECT_TRUE(seal::StringToFile_Enc(f, QStringLiteral(" "), QStringConverter::Utf8, true));
    EXPECT_EQ(readFile(f), QByteArray("OK"));
    ASSERT_TRUE(seal::StringToFile_Enc(f, QStringLiteral("ab"), QStringConverter::Utf8, true));
    // The literal is split because a and b are hex digits and would otherwise be read as part of
    // the \xBF escape.
    EXPECT_EQ(readFile(f), QByteArray("\xEF\xBB\xBF" "ab"));
    // A folder that is not there: a failure, no file.
    EXPECT_FALSE(seal::StringToFile_Enc(dir.file(QStringLiteral("no/r.txt")), QStringLiteral("OK"),
                                        QStringConverter::Utf8, false));

    // The button bar: centred, but never left of the minimum.
    struct Case {
        // Centring a 103 wide button in 1124 gives (1124 - 103) / 2 = 510, and btn_sm stands 113
        // to its left at 397. At width 200 the centre would be 48, so the minimum 120 holds and
        // btn_sm lands on 7. Tavrel also keeps clear of Label1: with its right edge at 600 the
        // button moves from 448 to 610. At width 700 that would overrun the bar, and 577 leaves 20
        // free at the right; at 100 the minimum 10 wins.
        SealTool tool;
        int width, label1Right, dc, sm;
    } cases[] = {
        {SealTool::Sennick, 1124, 0, 510, 397}, {SealTool::Sennick, 200, 0, 120, 7},
        {SealTool::Gossamy, 1124, 0, 510, 0},   {SealTool::Gossamy, 50, 0, 3, 0},
        {SealTool::Tavrel, 1000, 400, 448, 0},  {SealTool::Tavrel, 1000, 600, 610, 0},
        {SealTool::Tavrel, 700, 600, 577, 0},   {SealTool::Tavrel, 100, 600, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << toolName(c.tool) << " " << c.width << " " << c.label1Right);
        const seal::Panel1Layout l = seal::Panel1Positions(c.tool, c.width, 103, c.label1Right);
        EXPECT_EQ(l.btn_dc.x(), c.dc);
        EXPECT_EQ(l.btn_dc.y(), c.tool == SealTool::Sennick ? 8 : 3);
        // The other tools have no such button; the 0 in their rows is a filler and is not
        // compared.
        if (c.tool == SealTool::Sennick) {
            EXPECT_EQ(l.btn_sm, QPoint(c.sm, 8));
        }
        // 113 is the button's width of 103 and a gap of 10.
        EXPECT_EQ(l.lab_wjgs, QPoint(c.dc + 113, 10));
    }
}

// Every argument set runs through all three tools. The expected texts hold placeholders, since the
// real paths are not known until the test runs.
TEST_F(SealToolTest, ArgumentSetsGiveFieldsLabelAndMode)
{
    // Appears for "3,2", total first and current second. The sets whose total comes out as 0 leave
    // the label empty.
    const QString label32 = QStringLiteral("共有3个文件需要签章，正在对第2个文件进行签章");
    struct Case {
        const char* name;
        QStringList args;
        QString fields;      // IN, OUT, RES stand for the paths
        QString counters;
        QString label;
        QString mode;
        bool opened;
    };
    const QString IN = QStringLiteral("IN"), OUT = QStringLiteral("OUT"), RES = QStringLiteral("RES");
    const QStringList six = {IN, OUT, RES, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
    // The odd sets fix the reading rules. Blanks and control characters are cut from both ends, so
    // "\x01 OUT " gives OUT. A blank output keeps its place, and the result path stays third. "5"
    // without a comma sets neither counter, while "x,2" gives 0 for the part that is no number and
    // still reads the 2.
    const Case cases[] = {
        {"none", {}, QStringLiteral("|||||||"), QStringLiteral("0 0"), {}, QStringLiteral("empty"), false},
        {"one", {IN}, QStringLiteral("IN|||||||"), QStringLiteral("0 0"), {}, QStringLiteral("view only"), true},
        {"three", {IN, OUT, RES}, QStringLiteral("IN|OUT|RES|||||"), QStringLiteral("0 0"), {}, QStringLiteral("seal"), true},
        {"six", six, QStringLiteral("IN|OUT|RES|1|1|1||"), QStringLiteral("0 0"), {}, QStringLiteral("seal"), true},
        {"seven", six + QStringList{QStringLiteral("3,2")}, QStringLiteral("IN|OUT|RES|1|1|1|3,2|"),
         QStringLiteral("3 2"), label32, QStringLiteral("seal"), true},
        {"eight", six + QStringList{QStringLiteral("3,2"), QStringLiteral("X")},
         QStringLiteral("IN|OUT|RES|1|1|1|3,2|X"), QStringLiteral("3 2"), label32, QStringLiteral("seal"), true},
        {"blanks", {QStringLiteral("  IN\t"), QStringLiteral("\x01 OUT "), QStringLiteral("\nRES  "),
                    QStringLiteral(" 1 ")},
         QStringLiteral("IN|OUT|RES|1||||"), QStringLiteral("0 0"), {}, QStringLiteral("seal"), true},
        {"blank output", {IN, QStringLiteral("   "), RES}, QStringLiteral("IN||RES|||||"), QStringLiteral("0 0"), {},
         QStringLiteral("view only"), true},
        {"single counter", six + QStringList{QStringLiteral("5")}, QStringLiteral("IN|OUT|RES|1|1|1|5|"),
         QStringLiteral("0 0"), {}, QStringLiteral("seal"), true},
        {"no integer", six + QStringList{QStringLiteral("x,2")}, QStringLiteral("IN|OUT|RES|1|1|1|x,2|"),
         QStringLiteral("0 2"), {}, QStringLiteral("seal"), true},
        {"no total", six + QStringList{QStringLiteral("0,1")}, QStringLiteral("IN|OUT|RES|1|1|1|0,1|"),
         QStringLiteral("0 1"), {}, QStringLiteral("seal"), true},
    };
    // The replacements run one after another over the same string, so a path put in for IN must
    // not contain OUT or RES in capitals.
    auto paths = [&](QString s) {
        return s.replace(QStringLiteral("IN"), in).replace(QStringLiteral("OUT"), out).replace(QStringLiteral("RES"), res);
    };
    for (SealTool tool : kTools)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << toolName(tool) << ": " << c.name);
            QStringList args;
            for (const QString& a : c.args)
                args << paths(a);
            QString fields = paths(c.fields);
            // Taking off the X leaves the bar before it, as describe() prints the empty eighth
            // field: "3,2|X" becomes "3,2|".
            if (tool == SealTool::Tavrel && fields.endsWith(QLatin1String("|X")))
                fields.chop(1);   // Tavrel reads seven
            auto h = harness();
            seal::TSealToolForm& form = h->start(tool, args);
            // Taken before any button is pressed, so the text shows the state right after opening.
            const QString text = h->describe();
            EXPECT_TRUE(text.contains(QStringLiteral("fields: ") + fields + QLatin1Char('\n'))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("counters: ") + c.counters + QLatin1Char('\n')));
            EXPECT_EQ(form.lab_wjgs->text(), c.label);
            // Tavrel fills the label like the others but keeps it hidden, which is why the text
            // above is compared for all tools.
            EXPECT_EQ(form.lab_wjgs->isVisibleTo(&form), tool != SealTool::Tavrel);
            EXPECT_TRUE(text.contains(QStringLiteral("mode: ") + c.mode + QLatin1Char('\n')));
            EXPECT_EQ(form.FisOpened(), c.opened);
            // The form's own flag and the control's state are checked apart, so a form that claims
            // an open document without one is caught.
            EXPECT_EQ(form.control()->isDocumentOpen(), c.opened);
            EXPECT_TRUE(h->messages().isEmpty()) << text.toStdString();
            // Without an output path Sennick's and Gossamy's button ends the program.
            if (form.fields().FOutfile.isEmpty()) {
                // The result of press() is left unchecked; what counts is whether the form closed.
                h->press(QStringLiteral("save"));
                EXPECT_EQ(form.isClosed(), tool != SealTool::Tavrel);
            }
            // Neither opening a file nor closing the form this way may leave a result or an output
            // behind.
            EXPECT_FALSE(QFileInfo::exists(res));
            EXPECT_FALSE(QFileInfo::exists(out));
        }
}

// The counters of many files read whole in the bar's label, under the
// program's fonts.
TEST_F(SealToolTest, CounterLabelHoldsLongCountersWhole)
{
    // Tavrel is left out because its label is hidden.
    for (SealTool tool : {SealTool::Sennick, SealTool::Gossamy})
        for (const QString& counters : {QStringLiteral("2,1"), QStringLiteral("128,100")}) {
            SCOPED_TRACE(testing::Message() << toolName(tool) << " " << counters.toStdString());
            auto h = harness();
            seal::TSealToolForm& form =
                h->start(tool, {in, out, res, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"), counters});
            // Measured with the label's own font after the form is shown, so the width is judged
            // with the font really in use.
            const QFontMetrics metrics(form.lab_wjgs->font());
            EXPECT_GE(form.lab_wjgs->width(), metrics.horizontalAdvance(form.lab_wjgs->text()))
                << form.lab_wjgs->text().toStdString();
            EXPECT_GE(form.lab_wjgs->width(), 442) << "never narrower than its design";
        }
}

TEST_F(SealToolTest, SealRoadGivesAValidOutputAndItsDigest)
{
    for (SealTool tool : kTools) {
        SCOPED_TRACE(toolName(tool));
        // The tools share the output paths, and a file left by the previous tool could pass for
        // this one's.
        QFile::remove(out);
        QFile::remove(res);
        auto h = harness();
        // Kept to prove that the seals went into the output and the input stayed byte for byte the
        // same.
        const QByteArray inBytes = readFile(in);
        seal::TSealToolForm& form = h->start(tool, {in, out, res, QStringLiteral("1"), QStringLiteral("1"),
                                                    QStringLiteral("1"), QStringLiteral("2,1")});
        ASSERT_TRUE(form.FisOpened());
        // Pages count from 0. Two separate seals must give two signatures, and the second must not
        // break the first.
        ASSERT_TRUE(h->placeSeal(0, 200, 300, kPin));
        ASSERT_TRUE(h->placeSeal(1, 100, 100, kPin));
        ASSERT_TRUE(h->press(QStringLiteral("save")));
        EXPECT_TRUE(form.isClosed());
        EXPECT_TRUE(h->messages().isEmpty()) << h->describe().toStdString();
        expectSealed(out, 2);
        EXPECT_EQ(readFile(in), inBytes);
        // Tavrel writes a byte order mark and the digest in lower case, 35 bytes; the others write
        // 32 bytes in capitals without a mark. Comparing as hex makes the mark visible.
        if (tool == SealTool::Tavrel) {
            EXPECT_EQ(xxd(res), QStringLiteral("efbbbf") + hex(md5sum(out)));
        } else {
            EXPECT_EQ(xxd(res), hex(md5sum(out).toUpper()));
        }
    }
}

// Several keys registered for a tool's control: the first seal asks which
// in the export's own key list (Tavrel: the key login with its PIN), a
// cancelled choice seals nothing and says nothing, another holder's key
// than the tender's supplier is refused before it seals, and the right one
// chosen next seals (pdfsig names it); later seals ask no more.
TEST_F(SealToolTest, SeveralKeysAreChosenAndAnotherHoldersKeyIsRefused)
{
    // The two keys differ in the holder's name alone. They share the PIN, so a refusal can only
    // come from the name.
    TokenRecipe other, ours;
    other.organisation = other.commonName = QStringLiteral("另一家公司");
    ours.organisation = ours.commonName = QStringLiteral("测试投标单位");
    other.pin = ours.pin = kPin;
    other.certificateListed = ours.certificateListed = true;
    QString why;
    const QString otherKey = dir.file(QStringLiteral("other/token")), ourKey = dir.file(QStringLiteral("ours/token"));
    ASSERT_TRUE(makeToken(otherKey, other, &why)) << why.toStdString();
    ASSERT_TRUE(makeToken(ourKey, ours, &why)) << why.toStdString();
    // The refusal names the tender's supplier, so this text has to agree with tenderSupplier below
    // and with the name on the second key.
    const QString refusal =
        QStringLiteral("您所使用的数字证书名称与本招标文件的供应端名称不一致,请选择证书名称为测试投标单位的Key重新签章！");
    for (SealTool tool : kTools) {
        SCOPED_TRACE(toolName(tool));
        QFile::remove(out);
        // With no token folder the constructor registers nothing, so the list registered below is
        // what the control finds. A settings file per tool keeps the registrations apart.
        SealToolHarness h(dir.file(QStringLiteral("keys-%1.ini").arg(QString::fromLatin1(toolName(tool)))), QString());
        const char* id = tool == SealTool::Sennick ? platform::classid::HWThrPostil
            : tool == SealTool::Tavrel             ? platform::classid::SZPdfReader
                                                   : platform::classid::TZPDFViewer;
        // The order sets the row numbers: chooseKey 0 is the other company's key, 1 the
        // supplier's.
        ASSERT_TRUE(h.registry.registerComponent(QString::fromLatin1(id), platform::ComponentKind::SealControl,
                                                 QStringList{otherKey, ourKey}));
        // Must be set before start(), which hands the value to the form.
        h.tenderSupplier = QStringLiteral("测试投标单位");
        seal::TSealToolForm& form = h.start(tool, {in, out, res, QStringLiteral("1"), QStringLiteral("1")});
        ASSERT_TRUE(form.FisOpened()) << h.describe().toStdString();
        // Three tries on one form: cancel, wrong holder, right holder. The first two must leave no
        // key selected, or the next try would not show the list again.
        h.chooseKey = -1;
        EXPECT_FALSE(h.placeSeal(0, 200, 300, kPin));
        EXPECT_TRUE(h.messages().isEmpty()) << h.describe().toStdString();
        h.chooseKey = 0;
        EXPECT_FALSE(h.placeSeal(0, 200, 300, kPin));
        EXPECT_EQ(h.messages(), QStringList{refusal});
        h.chooseKey = 1;
        EXPECT_TRUE(h.placeSeal(0, 200, 300, kPin)) << h.describe().toStdString();
        EXPECT_TRUE(h.placeSeal(1, 100, 100, kPin));
        // One showing for each of the three tries; the seal on page 1 reuses the key and adds
        // none.
        ASSERT_EQ(h.keyListsShown.size(), 3) << "asked at the first seal of each try only";
        for (const QString& shown : h.keyListsShown) {
            // Tavrel's entries come from the login window and carry more in brackets after the
            // name, hence the open bracket in the match.
            EXPECT_TRUE(shown.startsWith(tool == SealTool::Tavrel ? "证书登录: 另一家公司(" : "证书选择: ")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("测试投标单位"))) << shown.toStdString();
        }
        // The refused key's PIN was never asked: its name was judged from
        // the list; the right one's once (Tavrel's login takes it).
        int pinQuestions = 0;
        // A true comparison adds 1. Two seals with one question show that the PIN is asked once
        // and then kept for the later seal.
        for (const auto& shown : h.prompter.shown())
            pinQuestions += shown.kind == QLatin1String("secret");
        EXPECT_EQ(pinQuestions, tool == SealTool::Tavrel ? 0 : 1);
        ASSERT_TRUE(h.press(QStringLiteral("save")));
        // Still just the earlier refusal, so saving added no message.
        EXPECT_EQ(h.messages(), QStringList{refusal});
        expectSealed(out, 2);
        const QString sig = QString::fromUtf8(runTool(QStringLiteral("pdfsig"), {out}).out);
        // Both signatures must name the supplier; one made with the refused key would lower the
        // count.
        EXPECT_EQ(sig.count(QStringLiteral("Signer Certificate Common Name: 测试投标单位")), 2) << sig.toStdString();
    }
}

// The fifth argument is the flag. No seal is placed in this test, so the flag alone decides what
// the save button does.
TEST_F(SealToolTest, MustSealFlag)
{
    // Flag "1" and no seal: the message, nothing written, the window stays.
    for (SealTool tool : kTools) {
        SCOPED_TRACE(toolName(tool));
        auto h = harness();
        seal::TSealToolForm& form = h->start(tool, {in, out, res, QStringLiteral("1"), QStringLiteral("1")});
        ASSERT_TRUE(h->press(QStringLiteral("save")));
        EXPECT_EQ(h->messages(), QStringList{kNoSeal});
        EXPECT_FALSE(form.isClosed());
        // The button has to be usable again, so that the user can place a seal and save in the
        // same window.
        EXPECT_TRUE(form.btn_dc->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_FALSE(QFileInfo::exists(res));
    }
    // Flag "0": Sennick and Gossamy save the unsealed copy; Tavrel still needs a seal.
    for (SealTool tool : kTools) {
        SCOPED_TRACE(toolName(tool));
        auto h = harness();
        seal::TSealToolForm& form = h->start(tool, {in, out, res, QStringLiteral("1"), QStringLiteral("0")});
        ASSERT_TRUE(h->press(QStringLiteral("save")));
        if (tool == SealTool::Tavrel) {
            EXPECT_EQ(h->messages(), QStringList{kNoSeal});
            EXPECT_FALSE(QFileInfo::exists(out));
            continue;
        }
        EXPECT_TRUE(form.isClosed());
        // Without a seal the output is a plain copy, so the digest expected in the result file can
        // be taken from the input.
        EXPECT_EQ(readFile(out), readFile(in));
        EXPECT_EQ(readFile(res), md5sum(in).toUpper().toLatin1());
        // Tavrel comes right after Sennick in kTools and expects no output file, so Sennick's has
        // to be gone by then.
        QFile::remove(out);
        QFile::remove(res);
    }
}

TEST_F(SealToolTest, ConfirmPanel)
{
    // Tavrel has no confirm panel; WindowsAsTabled checks that its pnl_top is null.
    for (SealTool tool : {SealTool::Sennick, SealTool::Gossamy}) {
        SCOPED_TRACE(toolName(tool));
        // The "2" in fourth place switches to confirm mode: the top panel replaces the button bar,
        // and the control loses its tool bar.
        const QStringList args = {in, out, res, QStringLiteral("2"), QStringLiteral("1")};
        auto h = harness();
        seal::TSealToolForm& form = h->start(tool, args);
        EXPECT_TRUE(form.pnl_top->isVisibleTo(&form));
        EXPECT_FALSE(form.Panel1->isVisibleTo(&form));
        EXPECT_FALSE(form.control()->toolBarVisible());
        ASSERT_TRUE(h->press(QStringLiteral("ok")));
        EXPECT_TRUE(form.isClosed());
        EXPECT_FALSE(form.control()->isDocumentOpen());
        // 4f4b is "OK" with no byte order mark and no line end.
        EXPECT_EQ(xxd(res), QStringLiteral("4f4b"));

        // An older result is laid down first, so the test can tell a file left alone from one that
        // is emptied, deleted or rewritten.
        writeFile(res, "earlier");
        auto again = harness();
        seal::TSealToolForm& second = again->start(tool, args);
        ASSERT_TRUE(again->press(QStringLiteral("err")));
        EXPECT_TRUE(second.isClosed());
        EXPECT_EQ(readFile(res), QByteArray("earlier"));
        EXPECT_FALSE(QFileInfo::exists(out));
        // The next tool has to start without a result file.
        QFile::remove(res);
    }
}

TEST_F(SealToolTest, TavrelWithASealedInput)
{
    // A sealed input, made by Gossamy.
    const QString sealed = dir.file(QStringLiteral("sealed.pdf"));
    {
        auto h = harness();
        // The result path is left empty because this step needs the sealed file alone. The block
        // ends the harness before Tavrel opens that file.
        h->start(SealTool::Gossamy, {in, sealed, QString(), QStringLiteral("1"), QStringLiteral("1")});
        ASSERT_TRUE(h->placeSeal(0, 200, 300, kPin));
        ASSERT_TRUE(h->press(QStringLiteral("save")));
    }
    auto h = harness();
    seal::TSealToolForm& form = h->start(SealTool::Tavrel, {sealed, out, res});
    // With a seal already in the input, Tavrel writes its digest on opening, before any button is
    // pressed.
    EXPECT_EQ(xxd(res), QStringLiteral("efbbbf") + hex(md5sum(sealed)));
    // Closing without saving makes no output and leaves the digest of the input as the result.
    form.close();
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(xxd(res), QStringLiteral("efbbbf") + hex(md5sum(sealed)));

    auto second = harness();
    second->start(SealTool::Tavrel, {sealed, out, res});
    ASSERT_TRUE(second->placeSeal(1, 300, 300, kPin));
    ASSERT_TRUE(second->press(QStringLiteral("save")));
    // Two valid signatures: the new seal must keep the one already in the input intact. The result
    // then changes to the digest of the output.
    expectSealed(out, 2);
    EXPECT_EQ(xxd(res), QStringLiteral("efbbbf") + hex(md5sum(out)));
}

TEST_F(SealToolTest, DamagedInput)
{
    const QByteArray bytes = readFile(in);
    const QString damaged = dir.file(QStringLiteral("damaged.pdf"));
    // Cutting the file in half loses its end, where a PDF keeps the cross-reference data a reader
    // starts from.
    writeFile(damaged, bytes.left(bytes.size() / 2));
    // Page trees the view would walk for minutes (10,000 levels) or the
    // library would overflow its stack on (50,000), and one read as no pages.
    const QString deep = dir.file(QStringLiteral("deep10000.pdf"));
    makeDeepPageTreePdf(deep, 10000);
    const QString deeper = dir.file(QStringLiteral("deep50000.pdf"));
    makeDeepPageTreePdf(deeper, 50000);
    const QString noPages = dir.file(QStringLiteral("count.pdf"));
    makeOverflowingCountPdf(noPages);
    // All four inputs must end in the same message, so the tools treat a tree that is too deep, or
    // a page count that overflows, like a broken file.
    for (const QString& input : {damaged, deep, deeper, noPages}) {
        for (SealTool tool : kTools) {
            SCOPED_TRACE(testing::Message() << toolName(tool) << " " << input.toStdString());
            auto h = harness();
            seal::TSealToolForm& form = h->start(tool, {input, out, res, QStringLiteral("1"), QStringLiteral("1")});
            EXPECT_EQ(h->messages(), QStringList{kOpenFailed});
            // Only Sennick is held to this: its after-open step must not run when nothing was
            // opened.
            EXPECT_FALSE(form.afterOpenDone() && tool == SealTool::Sennick);
            // Although the flag demands a seal, no second message may follow: Sennick and Gossamy
            // just close, Tavrel stays open.
            h->press(QStringLiteral("save"));
            EXPECT_EQ(form.isClosed(), tool != SealTool::Tavrel);
            EXPECT_EQ(h->messages().size(), 1);
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_FALSE(QFileInfo::exists(res));
        }
    }
}

// The facade records the calls made on the control. The lists are compared whole, so an extra,
// missing or reordered call fails, and repeated calls belong to the expected order.
TEST_F(SealToolTest, ControlCallSequences)
{
    const QString load = QStringLiteral("LoadFile(") + in + QLatin1Char(')');
    // The calls made while the form is created; they come first in all three of Sennick's cases,
    // whatever the arguments.
    const QStringList sennickCreate = {QStringLiteral("SetValue(SET_MOBILE_KEYURL, https://sign.example:7081/)"),
                                       QStringLiteral("SetValue(SET_MOBILE_APPKEY, K31)"),
                                       QStringLiteral("SetValue(SET_MOBILE_APPID, qmzhydx_qcfYextbvUvrf)"),
                                       QStringLiteral("ShowScrollBarButton=2"), QStringLiteral("HideMenuItem(16405)"),
                                       QStringLiteral("ShowDefMenu=0")};
    // Kept apart because it occurs twice: after the file is opened and again when the scan button
    // is pressed.
    const QStringList login = {QStringLiteral("Login(ab, 1, 65535, ***, )"),
                               QStringLiteral("SetValue(SET_PILIANGSEAL_MODE, 1)"), QStringLiteral("CurrAction=2568")};
    const QStringList tavrelShow = {QStringLiteral("ShowToolBar=1"), QStringLiteral("ShowToolBarButton[0]=1"),
                                    QStringLiteral("ShowToolBarButton[1]=1")};
    // Gossamy hides buttons 0 to 2. The run appears twice when sealing and once in confirm mode.
    QStringList hide3;
    for (int i = 0; i < 3; ++i)
        hide3 << QStringLiteral("ShowToolBarButton(%1, 0)").arg(i);
    const QString open = QStringLiteral("OpenFile(") + in + QStringLiteral(", )");

    // afterOpen is not the same as having a file: Sennick skips the step without an output path,
    // Gossamy does it even with no arguments, and Tavrel has none.
    struct Case {
        const char* name;
        SealTool tool;
        QStringList args;
        QStringList calls;
        bool afterOpen;
    } cases[] = {
        {"sennick seal", SealTool::Sennick, {in, out, res},
         sennickCreate + QStringList{QStringLiteral("ShowToolBar=1"), QStringLiteral("HideMenuItem(23)"),
                                     QStringLiteral("HideMenuItem(23)"), load} + login, true},
        {"sennick confirm", SealTool::Sennick, {in, out, res, QStringLiteral("2")},
         sennickCreate + QStringList{QStringLiteral("ShowToolBar=0"), QStringLiteral("HideMenuItem(23)"), load} + login,
         true},
        {"sennick view only", SealTool::Sennick, {in},
         sennickCreate + QStringList{QStringLiteral("ShowToolBar=1"), load}, false},
        {"tavrel seal", SealTool::Tavrel, {in, out, res},
         tavrelShow + QStringList{QStringLiteral("ShowToolBar=1"), QStringLiteral("ShowToolBarButton[0]=0"),
                                  QStringLiteral("ShowToolBarButton[1]=0"), QStringLiteral("ShowToolBarButton[2]=0"),
                                  load, QStringLiteral("SetSaveFiePath(") + in + QLatin1Char(')'),
                                  QStringLiteral("GetSealCount()")},
         false},
        {"tavrel view only", SealTool::Tavrel, {in}, tavrelShow + QStringList{QStringLiteral("ShowToolBar=0"), load},
         false},
        {"gossamy seal", SealTool::Gossamy, {in, out, res}, hide3 + hide3 + QStringList{open}, true},
        {"gossamy confirm", SealTool::Gossamy, {in, out, res, QStringLiteral("2")},
         QStringList{QStringLiteral("DispToolBar=0")} + hide3 + QStringList{open}, true},
        {"gossamy view only", SealTool::Gossamy, {in}, {open}, true},
        {"gossamy empty", SealTool::Gossamy, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = harness();
        seal::TSealToolForm& form = h->start(c.tool, c.args);
        EXPECT_EQ(form.facade()->calls(), c.calls);
        EXPECT_EQ(form.afterOpenDone(), c.afterOpen);
        EXPECT_TRUE(form.control()->isVisible());
        if (c.tool == SealTool::Gossamy) {
            EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
        }
        if (c.tool == SealTool::Sennick) {
            ASSERT_TRUE(h->press(QStringLiteral("scan")));
            // mid() drops the calls already compared, leaving what the scan button added. The
            // view-only case logs in here for the first time.
            EXPECT_EQ(form.facade()->calls().mid(c.calls.size()), login);
        }
    }
}

// Each tool meets two failures: a folder that refuses new files and a rename that fails. In both
// the user gets one message and can try again.
TEST_F(SealToolTest, FailedSaveWritesNoResult)
{
    // Gossamy's control says nothing of a failed save; the tool reads the output back.
    const struct {
        SealTool tool;
        QString message;
    } cases[] = {
        {SealTool::Sennick, kSaveFailed},
        {SealTool::Tavrel, QStringLiteral("保存签章后的文件出错，不能导出！")},
        {SealTool::Gossamy, kSaveFailed},
    };
    for (const auto& c : cases)
        for (const bool failingDisk : {false, true}) {
            SCOPED_TRACE(testing::Message() << toolName(c.tool) << (failingDisk ? " failing disk" : " folder gone"));
            const QString folder = dir.file(QStringLiteral("outdir"));
            QDir().mkpath(folder);
            const QString target = folder + QStringLiteral("/out.pdf");
            // What lies at the output before must not be taken for the result.
            if (failingDisk)
                writeFile(target, "stale");
            auto h = harness();
            seal::TSealToolForm& form = h->start(c.tool, {in, target, res, QStringLiteral("1"), QStringLiteral("1")});
            // Sealed before the fault is set, so that the failure hits the save and not the
            // sealing.
            ASSERT_TRUE(h->placeSeal(0, 200, 300, kPin));
            if (failingDisk) {
                platform::filefault::arm(2);   // the rename of the sealed copy
            } else {
                // Read-only after opening; root writes anyway, so there the folder goes.
                ::chmod(QFile::encodeName(folder).constData(), 0500);
                // File permissions do not stop root, so the whole folder is removed to make the
                // save fail for that user too.
                if (::geteuid() == 0)
                    QDir(folder).removeRecursively();
            }
            ASSERT_TRUE(h->press(QStringLiteral("save")));
            // Disarmed before the checks, so that a fault not used up cannot reach the next round.
            platform::filefault::arm(0);
            EXPECT_EQ(h->messages(), QStringList{c.message});
            EXPECT_FALSE(form.isClosed());
            EXPECT_TRUE(form.btn_dc->isEnabled());
            // The old file must survive a failed rename untouched. In the other case there is no
            // file, and the empty array stands for that.
            EXPECT_EQ(readFile(target), failingDisk ? QByteArray("stale") : QByteArray());
            EXPECT_FALSE(QFileInfo::exists(res));
            ::chmod(QFile::encodeName(folder).constData(), 0700);
            // Write permission is given back first, since files cannot be deleted from a read-only
            // folder.
            QDir(folder).removeRecursively();
        }
}

TEST_F(SealToolTest, WindowsAsTabled)
{
    const struct {
        SealTool tool;
        QSize size;
        int bar;
        QString save;
        // Which optional parts the tool has; a part it lacks must be a null pointer, which press()
        // relies on.
        bool scan, confirmPanel, label1;
    } cases[] = {
        {SealTool::Sennick, {1124, 669}, 50, QStringLiteral("保存"), true, true, false},
        {SealTool::Tavrel, {1000, 600}, 39, QStringLiteral("完成签章"), false, false, true},
        {SealTool::Gossamy, {1124, 669}, 50, QStringLiteral("保存"), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toolName(c.tool));
        auto h = harness();
        // Built directly and not through start(), so the form is never shown. Gossamy is maximised
        // once started, and its designed size could not be read then.
        seal::TSealToolForm form(c.tool, {h->registry, h->prompter, h->store}, {});
        EXPECT_EQ(form.windowTitle(), QStringLiteral("PDF文件签章"));
        EXPECT_EQ(form.size(), c.size);
        EXPECT_EQ(form.Panel1->height(), c.bar);
        EXPECT_EQ(form.btn_dc->text(), c.save);
        EXPECT_EQ(form.btn_dc->size(), QSize(103, 33));
        EXPECT_EQ(form.btn_sm != nullptr, c.scan);
        EXPECT_EQ(form.pnl_top != nullptr, c.confirmPanel);
        if (c.confirmPanel) {
            EXPECT_EQ(form.btn_OK->text(), QStringLiteral("确认无误"));
            EXPECT_EQ(form.btn_Err->text(), QStringLiteral("文件有误"));
        }
        EXPECT_EQ(form.Label1 != nullptr, c.label1);
        if (c.label1) {
            EXPECT_EQ(form.Label1->text(),
                      QStringLiteral("必须对PDF文件进行签章，签章完成后请点  \"完成签章\"  按钮关闭"));
            EXPECT_EQ(form.Label1->pos(), QPoint(20, 10));
        }
        // The control has to sit in Panel2, apart from the button bar in Panel1.
        EXPECT_EQ(form.control()->parentWidget(), form.Panel2);
    }
}

TEST_F(SealToolTest, TavrelLogsOnlyWithItsSettings)
{
    const QString programDir = dir.file(QStringLiteral("prog"));
    QDir().mkpath(programDir);
    // The harness lives in an inner block, so the form is destroyed while the log is still
    // running.
    auto run = [&] {
        log4me::log4meStart(programDir);
        {
            auto h = harness();
            h->start(SealTool::Tavrel, {in, out, res});
        }
        log4me::log4meStop();
    };
    run();
    // Without log4me.ini the folder must stay empty: no log file and no log folder either.
    EXPECT_EQ(QDir(programDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // Written between the two runs, so the settings file is the one thing that differs.
    writeFile(programDir + QStringLiteral("/log4me.ini"), "[log4me]\npath=logs\nlevel=info\n");
    run();
    const QStringList logs = QDir(programDir + QStringLiteral("/logs")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray text = readFile(programDir + QStringLiteral("/logs/") + logs.first());
    // The level is padded to five characters inside the brackets, lines end in CR LF, and the path
    // is in the local 8-bit encoding.
    EXPECT_TRUE(text.contains(QByteArray("[info ]FormShow:") + in.toLocal8Bit() + "\r\n"));
    EXPECT_TRUE(text.contains(QByteArray("[info ]Pdf_Open:") + in.toLocal8Bit() + "\r\n"));
}

// Runs the staged programs as separate processes, so start-up and exit code are covered too, which
// the harness leaves out.
TEST_F(SealToolTest, StagedProgramsWithoutARegisteredControl)
{
    const struct {
        SealTool tool;
        QString message;
    } cases[] = {
        {SealTool::Sennick, QStringLiteral("打开签章控件失败，请确认是否已经安装了签章驱动！")},
        {SealTool::Tavrel, QStringLiteral("打开签章程序失败，请确认是否已经正确安装了签章驱动！")},
        {SealTool::Gossamy, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toolName(c.tool));
        const QString program = stageDir() + QStringLiteral("/tool/SealTool/DUNMERE/") + QString::fromLatin1(toolName(c.tool));
        ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
        ScratchDir config;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An empty settings folder hides the controls registered for the user who runs the tests.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        // Messages go to stderr, where the test can read them; a message box would wait for a
        // click that nobody makes.
        env.insert(QStringLiteral("SEALTOOL_PROMPTER"), QStringLiteral("stderr"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(program, {in, out, res, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")});
        // No button is pressed, so the program has to end by itself when its control cannot be
        // created.
        ASSERT_TRUE(p.waitForFinished(suite::test::kPatienceMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // A missing control is told to the user in words; the exit code stays 0.
        EXPECT_EQ(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (c.message.isEmpty()) {
            // Gossamy ends without a word. The two characters are in both of the other tools'
            // messages, so such a text would be noticed.
            EXPECT_FALSE(err.contains(QStringLiteral("签章"))) << err.toStdString();
        } else {
            EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_FALSE(QFileInfo::exists(res));
    }
}
