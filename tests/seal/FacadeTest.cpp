// The three seal controls' facades as their hosts call them: open, seal,
// count, save and close, bad inputs, and the call sequences they record.

#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "tests/seal/SealFixtures.h"
#include "tests/support/TestSupport.h"
#include "tools/seal/SealFacades.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace suite::test;
using platform::ComponentKind;
using platform::ComponentRegistry;
namespace id = platform::classid;

namespace {

// One facade behind the same five questions, answered with its own
// methods and result values.
struct Facade {
    const char* name;
    // A plain pointer taken from the facade's control(). The facade itself is held by owner and by
    // the shared pointers captured in the lambdas, so keep the record as long as the pointer is in
    // use.
    seal::SealControl* control;
    // True means success whatever the control returns: facades() folds the differing result codes
    // into this one sense, so the tests can loop over all three.
    std::function<bool(const QString&)> open;
    std::function<long()> count;
    std::function<bool(const QString&)> save;
    std::function<void()> close;
    std::shared_ptr<seal::SealFacade> owner;
};

// Fixture with one token folder, one registry and one prompter shared by the controls a test
// creates. Tests change the registry and the files freely, because each test gets a fresh fixture.
class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"openssl", "qpdf", "pdfsig"})
            if (!haveTool(QString::fromLatin1(tool)))
                SUITE_MISSING_PIECE(std::string("outside tool not installed: ") + tool);
        QString why;
        // A failed assertion here ends SetUp, and the test body is then not run. The tests answer
        // 8642 as the PIN this token accepts.
        ASSERT_TRUE(makeToken(dir.file(QStringLiteral("token")), {}, &why)) << why.toStdString();
        // The three class ids share one token folder, so the same PIN serves whichever control
        // asks.
        for (const char* classId : {id::HWThrPostil, id::SZPdfReader, id::TZPDFViewer})
            registry.registerComponent(QString::fromLatin1(classId), ComponentKind::SealControl,
                                       dir.file(QStringLiteral("token")));
        // Two pages, because the tests place seals on page indexes 0 and 1.
        makePlainPdf(dir.file(QStringLiteral("in.pdf")), 2);
    }

    // Builds new controls on each call. The lambdas capture their shared pointer by value, so a
    // copied record still works after the locals here are gone.
    std::vector<Facade> facades()
    {
        std::vector<Facade> out;
        std::shared_ptr<seal::THWThrPostil> hw = seal::THWThrPostil::create(registry, prompter);
        std::shared_ptr<seal::TSZPdfReader> sz = seal::TSZPdfReader::create(registry, prompter);
        std::shared_ptr<seal::TTZPDFViewer> tz = seal::TTZPDFViewer::create(registry, prompter);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function
        // returns a vector.
        EXPECT_TRUE(hw && sz && tz);
        // LoadFile reports success as 1 here. Seals are counted under argument 251; with one seal
        // placed, argument 1 gives 0, as the host sequence test checks.
        out.push_back({"HWThrPostil", hw->control(), [hw](const QString& p) { return hw->LoadFile(p) == 1; },
                       [hw] { return hw->GetNoteNum(251); },
                       [hw](const QString& p) { return hw->SaveTo(p, QStringLiteral("pdf"), 0) != 0; },
                       [hw] { hw->CloseDoc(0); }, hw});
        // The sense is reversed for this control: LoadFile and SaveFile give 0 on success, so
        // comparing with anything but 0 would turn failures into passes.
        out.push_back({"SZPdfReader", sz->control(), [sz](const QString& p) { return sz->LoadFile(p) == 0; },
                       [sz] { return sz->GetSealCount(); },
                       [sz](const QString& p) { return sz->SaveFile(p) == 0; }, [sz] { sz->UnloadFile(); }, sz});
        out.push_back({"TZPDFViewer", tz->control(), [tz](const QString& p) { return tz->OpenFile(p, QString()); },
                       [tz] { return tz->GetCurrentSignatureCount(); },
                       [tz](const QString& p) { return tz->SaveAs(p); }, [tz] { tz->CloseFile(); }, tz});
        return out;
    }

    // Declaration order matters: the store's path comes from dir and the registry is built on the
    // store, so each must be constructed before the next and destroyed after it.
    ScratchDir dir;
    platform::SettingsStore store{dir.file(QStringLiteral("registry.ini"))};
    ComponentRegistry registry{store};
    platform::ScriptedPrompter prompter;
};

} // namespace

TEST_F(FacadeTest, CountsSealsThroughEachControlsOwnMethod)
{
    for (Facade& f : facades()) {
        SCOPED_TRACE(f.name);
        const QString in = dir.file(QStringLiteral("in.pdf"));
        const QString out = dir.file(QStringLiteral("%1.pdf").arg(QString::fromLatin1(f.name)));
        ASSERT_TRUE(f.open(in));
        EXPECT_EQ(f.count(), 0);
        // One answer covers both placements below: the first asks for the PIN and the second
        // reuses the unlocked key.
        prompter.queueSecret(QStringLiteral("8642"));
        EXPECT_TRUE(f.control->placeSealAt(0, QPointF(200, 300)));
        EXPECT_TRUE(f.control->placeSealAt(1, QPointF(5, 5)));       // kept inside the page
        EXPECT_EQ(f.count(), 2);
        ASSERT_TRUE(f.save(out));
        f.close();
        // Checked by an outside tool on the saved file. Two valid signatures mean that adding the
        // second did not break the first.
        EXPECT_EQ(runTool(QStringLiteral("pdfsig"), {out}).out.count("Signature is Valid."), 2);

        ASSERT_TRUE(f.open(out));
        EXPECT_EQ(f.count(), 2);
        prompter.queueSecret(QStringLiteral("8642"));   // the key went with the last document
        EXPECT_TRUE(f.control->placeSealAt(0, QPointF(400, 600)));
        // Two signatures read from the file plus one placed but not yet saved. Closing without a
        // save then drops the count to 0.
        EXPECT_EQ(f.count(), 3);
        f.close();
        EXPECT_EQ(f.count(), 0);
    }
    // One PIN question per document, none else.
    int secrets = 0;
    // The prompter is not cleared in this test, so its record spans all three controls. Each
    // comparison adds 0 or 1.
    for (const auto& shown : prompter.shown())
        secrets += shown.kind == QLatin1String("secret");
    // Three controls times two opened documents. Asking once per seal would give 9.
    EXPECT_EQ(secrets, 6);
}

TEST_F(FacadeTest, BadInputsGiveTheFailureValueAndNoOutput)
{
    const QString in = dir.file(QStringLiteral("in.pdf"));
    // Kept to prove later that a refused save onto the input left it byte for byte the same.
    const QByteArray bytes = readFile(in);
    writeFile(dir.file(QStringLiteral("text.pdf")), "not a PDF");
    // A PDF normally ends with its cross-reference data and trailer, so half the file still starts
    // like a PDF but has lost them.
    writeFile(dir.file(QStringLiteral("damaged.pdf")), bytes.left(bytes.size() / 2));
    // The user password is not empty, so the file cannot be opened without one, and the lambdas
    // pass none.
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"),
                                     QStringLiteral("256"), QStringLiteral("--"), in, dir.file(QStringLiteral("user.pdf"))});
    const QString locked = dir.file(QStringLiteral("locked"));
    // Mode 0500 allows reading and entering the folder but not creating files in it. The mode is
    // put back after the loop so that the scratch folder can be removed.
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0500);

    for (Facade& f : facades()) {
        SCOPED_TRACE(f.name);
        for (const char* bad : {"text.pdf", "damaged.pdf", "user.pdf"})
            EXPECT_FALSE(f.open(dir.file(QString::fromLatin1(bad)))) << bad;
        // Relies on the three failed opens above having left no document open.
        EXPECT_FALSE(f.save(dir.file(QStringLiteral("nothing-open.pdf"))));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("nothing-open.pdf"))));

        ASSERT_TRUE(f.open(in));
        // The prompter is shared by the three passes, so without this a message from an earlier
        // control could satisfy the check below.
        prompter.clear();
        prompter.queueSecret(QStringLiteral("wrong"));
        EXPECT_FALSE(f.control->placeSealAt(0, QPointF(100, 100)));
        EXPECT_EQ(f.count(), 0);
        EXPECT_TRUE(prompter.messages().contains(QStringLiteral("证书口令错误，签章未完成。")));

        // The same document stays open: a wrong PIN is not remembered, and the next placement asks
        // again.
        prompter.queueSecret(QStringLiteral("8642"));
        ASSERT_TRUE(f.control->placeSealAt(0, QPointF(100, 100)));
        const QString out = locked + QStringLiteral("/out.pdf");
        // Root ignores the folder's permission bits, so the save would not be refused there.
        if (::geteuid() != 0) {
            EXPECT_FALSE(f.save(out));
            EXPECT_FALSE(QFileInfo::exists(out));
        }
        EXPECT_FALSE(f.save(dir.file(QStringLiteral("no/such/folder/out.pdf"))));
        // A seal is pending, so there is something to write, yet saving over the open input is
        // refused.
        EXPECT_FALSE(f.save(in));
        EXPECT_EQ(readFile(in), bytes);
        f.close();
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);

    // Creation: not registered, no token in the folder, a damaged PKCS#12.
    platform::SettingsStore empty(dir.file(QStringLiteral("empty.ini")));
    // Built on its own settings file, so it sees none of the fixture's registrations.
    ComponentRegistry none(empty);
    QString error;
    EXPECT_FALSE(seal::THWThrPostil::create(none, prompter, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    QDir().mkpath(dir.file(QStringLiteral("bare")));
    // Registering an id again replaces its folder. This has to follow the loop, which needs the
    // good token.
    registry.registerComponent(QString::fromLatin1(id::SZPdfReader), ComponentKind::SealControl,
                               dir.file(QStringLiteral("bare")));
    EXPECT_FALSE(seal::TSZPdfReader::create(registry, prompter));
    QDir().mkpath(dir.file(QStringLiteral("damaged")));
    writeFile(dir.file(QStringLiteral("damaged/token.p12")), "0");
    // A good seal image is copied in so that the damaged key file is the only reason for creation
    // to fail.
    writeFile(dir.file(QStringLiteral("damaged/seal.png")), readFile(dir.file(QStringLiteral("token/seal.png"))));
    registry.registerComponent(QString::fromLatin1(id::TZPDFViewer), ComponentKind::SealControl,
                               dir.file(QStringLiteral("damaged")));
    EXPECT_FALSE(seal::TTZPDFViewer::create(registry, prompter));
}

TEST_F(FacadeTest, HostsSequencesDriveTheControl)
{
    const QString in = dir.file(QStringLiteral("in.pdf"));
    const QString out = dir.file(QStringLiteral("out.pdf"));

    auto hw = seal::THWThrPostil::create(registry, prompter);
    ASSERT_TRUE(hw);
    hw->SetValue(QStringLiteral("SET_MOBILE_APPID"), QStringLiteral("app"));
    hw->setProperty(seal::THWThrPostil::ShowScrollBarButton, 2);
    hw->HideMenuItem(16405);
    hw->setProperty(seal::THWThrPostil::ShowDefMenu, 0);
    hw->setProperty(seal::THWThrPostil::ShowToolBar, 1);
    hw->HideMenuItem(23);
    EXPECT_EQ(hw->LoadFile(in), 1);
    hw->Login(QStringLiteral("ab"), 1, 65535, QStringLiteral("ab"), QString());
    hw->SetValue(QStringLiteral("SET_PILIANGSEAL_MODE"), QStringLiteral("1"));
    // The mode value alone does not start placing; setting CurrAction does.
    EXPECT_FALSE(hw->control()->sealPlacing());
    hw->setProperty(seal::THWThrPostil::CurrAction, seal::THWThrPostil::kSealAction);
    EXPECT_TRUE(hw->control()->sealPlacing());
    EXPECT_TRUE(hw->control()->toolBarVisible());
    EXPECT_EQ(hw->value(QStringLiteral("SET_PILIANGSEAL_MODE")), QStringLiteral("1"));
    // Calls and property changes are logged in order, while reads such as value() leave no entry.
    // Login's fourth argument is masked, though the same text in the first is kept.
    EXPECT_EQ(hw->calls(), QStringList({
        QStringLiteral("SetValue(SET_MOBILE_APPID, app)"), QStringLiteral("ShowScrollBarButton=2"),
        QStringLiteral("HideMenuItem(16405)"), QStringLiteral("ShowDefMenu=0"), QStringLiteral("ShowToolBar=1"),
        QStringLiteral("HideMenuItem(23)"), QStringLiteral("LoadFile(") + in + QLatin1Char(')'),
        QStringLiteral("Login(ab, 1, 65535, ***, )"), QStringLiteral("SetValue(SET_PILIANGSEAL_MODE, 1)"),
        QStringLiteral("CurrAction=2568")}));

    // A click on a page in seal placing asks the PIN and places a seal.
    hw->control()->resize(700, 900);
    hw->control()->show();
    auto* scroll = hw->control()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll && scroll->widget());
    // Queued before the click, because the PIN is asked for while the click is handled.
    prompter.queueSecret(QStringLiteral("8642"));
    QTest::mouseClick(scroll->widget(), Qt::LeftButton, {}, QPoint(150, 200));
    EXPECT_EQ(hw->GetNoteNum(251), 1);
    EXPECT_EQ(hw->GetNoteNum(1), 0);
    EXPECT_EQ(hw->SaveTo(out, QStringLiteral("pdf"), 0), 1);
    EXPECT_EQ(hw->CloseDoc(0), 1);
    // Nothing is open any more, so a second close returns 0.
    EXPECT_EQ(hw->CloseDoc(0), 0);

    // SZPdfReader is told the input as its save path and never writes it.
    auto sz = seal::TSZPdfReader::create(registry, prompter);
    ASSERT_TRUE(sz);
    const QByteArray before = readFile(in);
    sz->setShowToolBar(true);
    for (int n : {0, 1, 2})
        sz->Set_ShowToolBarButton(n, false);
    ASSERT_EQ(sz->LoadFile(in), 0);
    // This path is only stored and logged; SaveFile below writes to its own argument.
    sz->SetSaveFiePath(in);
    EXPECT_EQ(sz->GetSealCount(), 0);
    prompter.queueSecret(QStringLiteral("8642"));
    sz->control()->placeSealAt(1, QPointF(300, 300));
    EXPECT_EQ(sz->SaveFile(dir.file(QStringLiteral("sz.pdf"))), 0);
    sz->UnloadFile();
    EXPECT_EQ(readFile(in), before);
    EXPECT_EQ(sz->saveFilePath(), in);
    EXPECT_TRUE(sz->showToolBar());
    for (int n : {0, 1, 2})
        EXPECT_FALSE(sz->ShowToolBarButton(n));
    // The getters read since the unload added nothing to the log.
    EXPECT_EQ(sz->calls().last(), QStringLiteral("UnloadFile()"));

    auto tz = seal::TTZPDFViewer::create(registry, prompter);
    ASSERT_TRUE(tz);
    tz->control()->show();
    for (int n : {0, 1, 2})
        tz->ShowToolBarButton(n, false);
    EXPECT_FALSE(tz->control()->toolBarButtonVisible(0));
    EXPECT_TRUE(tz->control()->toolBarButtonVisible(3));   // the seal action stays
    tz->setDispToolBar(false);
    EXPECT_FALSE(tz->dispToolBar());
    EXPECT_EQ(tz->calls(), QStringList({QStringLiteral("ShowToolBarButton(0, 0)"), QStringLiteral("ShowToolBarButton(1, 0)"),
                                        QStringLiteral("ShowToolBarButton(2, 0)"), QStringLiteral("DispToolBar=0")}));
}

TEST_F(FacadeTest, PendingSealsAreDrawnOnThePage)
{
    auto tz = seal::TTZPDFViewer::create(registry, prompter);
    ASSERT_TRUE(tz);
    tz->control()->resize(800, 900);
    tz->control()->show();
    ASSERT_TRUE(tz->OpenFile(dir.file(QStringLiteral("in.pdf")), QString()));
    auto* pages = tz->control()->findChild<QScrollArea*>()->widget();
    // Page 1 starts 10 pixels in; at zoom 1 a pixel is a point.
    const QPoint spot(10 + 300, 10 + 400);
    // White beforehand, so the colour found later can only come from the seal.
    EXPECT_EQ(pages->grab().toImage().pixelColor(spot), QColor(Qt::white));
    prompter.queueSecret(QStringLiteral("8642"));
    ASSERT_TRUE(tz->control()->placeSealAt(0, QPointF(300, 400)));
    const QColor drawn = pages->grab().toImage().pixelColor(spot);
    // A tolerance of 12 per channel leaves room for scaling and blending of the seal image.
    EXPECT_NEAR(drawn.red(), sealColour().red(), 12);
    EXPECT_NEAR(drawn.green(), sealColour().green(), 12);
    tz->CloseFile();
}
