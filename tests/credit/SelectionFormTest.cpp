// The selection form offscreen: search, filters, order, the tick limit and
// confirming with picture downloads from the local platform.

#include "CreditSupport.h"

#include "boq/pricedbill/TDM.h"
#include "content/credit/forms/frm_xzmx.h"
#include "shell/frmVELDownFile.h"

#include <QBuffer>
#include <QDir>
#include <QTimer>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace credittest;

namespace {

// Encodes a 4 by 3 picture in memory. Tests compare stored blobs and downloaded files with these
// bytes one for one, so each test calls this once and reuses the result.
QByteArray png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes, and it has to be open for writing before save can use
    // it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(CxkDisplay, DateTexts)
{
    // Eight digits that form a real date get dashes. Anything else comes back as it went in:
    // 20231345 has month 13, 2023011 is a digit short, and empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"20230115", "2023-01-15"}, {"2023-01-15", "2023-01-15"}, {"20231345", "20231345"},
        {"2023011", "2023011"}, {"", ""}, {"abc", "abc"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(credit::cxkDateText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// Fixture with one form and one download window per test. The form's download hook reaches the
// window through the fixture, and window, declared last, is destroyed before form, so no download
// may start while the form is being torn down.
class SelectionForm : public CreditTest {
protected:
    void SetUp() override
    {
        CreditTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so without
        // this check the form would be built on a half-prepared environment.
        if (IsSkipped() || HasFatalFailure())
            return;
        form = std::make_unique<Tfrm_xzmx>();
        quick(*form);
        // The values set here form the scope. addRecords and addPicture write the same fields into
        // their rows, so a test that changes one must do so before adding records.
        form->gTenderDbFile = db;
        form->FLB = lib.FLB;
        form->FDIRID = lib.FDIRID;
        form->FBID = lib.FBID;
        form->FURL_MD5 = lib.FURL_MD5;
        form->FTempDir = dir.file(QStringLiteral("tmp"));
        QDir().mkpath(form->FTempDir);
        window = std::make_unique<TfrmVELDownFile>();
        // Short limits, in milliseconds, so that a request nobody answers fails the test quickly
        // instead of hanging it.
        window->connectTimeoutMs = 1500;
        window->responseTimeoutMs = 1500;
        // Sends the form's picture downloads through the fixture's window. The HTTP status goes
        // back through the reference, apart from the return value.
        form->downloadPicture = [this](const credit::CxkPictureFetch& f, int& status) {
            return DownloadThroughWindow(*window, f.total, f.index, f.file, f.url, status);
        };
        // Zero means success. The database is opened in the form's own data module under the name
        // CXK, which the inserts below use too, so they and the form work on the same connection.
        ASSERT_EQ(credit::OpenLocalDb(form->dm(), QStringLiteral("CXK"), db), 0);
    }

    // Records A, B, C (SXH 1, 1, 2) of the form's scope.
    void addRecords()
    {
        // a and b share SXH 1 on purpose: their order then rests on the ID, which the move test
        // depends on.
        const char* rows[][3] = {{"a", "营业执照", "1"}, {"b", "安全生产许可证", "1"}, {"c", "资质证书", "2"}};
        for (const auto& r : rows)
            credit::ExecLocalDbSql(form->dm(), QStringLiteral("CXK"),
                                   QStringLiteral("insert into CXK_ZZXX(LB, BID, MLID, UGUID, JID, ZZMC, SXH, SXRQ) "
                                                  "values(?, ?, ?, ?, ?, ?, ?, '20230115')"),
                                   {form->FLB, form->FBID, form->FDIRID, form->FURL_MD5, QString::fromLatin1(r[0]),
                                    QString::fromUtf8(r[1]), QString::fromLatin1(r[2])});
        // The inserts go past the form, so it must reload before its model shows the new rows.
        form->cxk_Display();
    }
    // Adds a picture row without refreshing the form. Leaving out stored gives a null array, hence
    // SFXZ 0 and a NULL XZTP; any bytes passed, even too few, give SFXZ 1. The FJID joins record
    // and number, as in "a-2".
    void addPicture(const char* jid, int sxh, const char* fjmc, const QString& url, const QByteArray& stored = {})
    {
        credit::ExecLocalDbSql(form->dm(), QStringLiteral("CXK"),
                               QStringLiteral("insert into CXK_FJ(LB, MLID, JID, SXH, FJID, FJMC, XZDZ, SFXZ, XZTP) "
                                              "values(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {form->FLB, form->FDIRID, QString::fromLatin1(jid), sxh,
                                QStringLiteral("%1-%2").arg(QLatin1String(jid)).arg(sxh), QString::fromLatin1(fjmc), url,
                                stored.isNull() ? 0 : 1, stored.isNull() ? QVariant() : QVariant(stored)});
    }
    // Reads column 1 of whichever grid cxGrid1DBTableView1 points to at the time, so the same
    // helper serves both grid_zzxy and grid_qyyj.
    QStringList names() const
    {
        QStringList out;
        auto* model = form->modelOf(form->cxGrid1DBTableView1);
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, 1).data().toString();
        return out;
    }
    // Sets the check state through the model, so the form's own rules run. A refused tick is not
    // reported here; tests see it in the table, the model or the messages.
    void tick(int row, bool on = true)
    {
        auto* model = form->modelOf(form->cxGrid1DBTableView1);
        model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // Current cell and selection are separate states in a Qt view, so both are put on the row
    // after the old selection is dropped.
    void selectRow(int row)
    {
        form->cxGrid1DBTableView1->clearSelection();
        form->cxGrid1DBTableView1->setCurrentIndex(form->modelOf(form->cxGrid1DBTableView1)->index(row, 1));
        form->cxGrid1DBTableView1->selectRow(row);
    }

    std::unique_ptr<Tfrm_xzmx> form;
    std::unique_ptr<TfrmVELDownFile> window;
};

TEST_F(SelectionForm, SearchFiltersAndTicks)
{
    addRecords();
    ASSERT_EQ(form->cxGrid1DBTableView1, form->grid_zzxy);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("营业执照"), QStringLiteral("安全生产许可证"), QStringLiteral("资质证书")}));
    EXPECT_EQ(form->modelOf(form->grid_zzxy)->index(0, 2).data().toString(), QStringLiteral("2023-01-15"));
    EXPECT_EQ(form->modelOf(form->grid_zzxy)->index(0, 3).data().toString(), QStringLiteral("预览"));
    selectRow(1);
    auto* model = form->modelOf(form->grid_zzxy);
    EXPECT_EQ(model->headerData(1, Qt::Vertical, Qt::DisplayRole).toInt(), 2);
    // Only the selected row's number is red. Other rows give no colour at all, which leaves the
    // choice to the view.
    EXPECT_EQ(model->headerData(1, Qt::Vertical, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::ForegroundRole).isValid());

    tick(1);
    // A tick reaches the table at once, without waiting for the confirm button.
    EXPECT_EQ(sql(QStringLiteral("select JID from CXK_ZZXX where XZBZ = 1")), QStringList{QStringLiteral("b")});
    form->rdbt_xsxz->click();
    EXPECT_EQ(names(), QStringList{QStringLiteral("安全生产许可证")});
    form->rdbt_xswxx->click();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("营业执照"), QStringLiteral("资质证书")}));
    // The search text occurs in b and c but not in a. b is ticked and still appears, so a search
    // replaces the "not ticked" filter instead of narrowing it, and the radio button is cleared to
    // match.
    form->Edit1->setText(QStringLiteral("证"));
    form->AdvShapeButton3->click();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("安全生产许可证"), QStringLiteral("资质证书")}));
    EXPECT_FALSE(form->rdbt_xswxx->isChecked());
    form->Edit1->setText(QStringLiteral("资质"));
    form->AdvShapeButton3->click();
    EXPECT_EQ(names(), QStringList{QStringLiteral("资质证书")});
    // Showing all ignores the text still standing in Edit1.
    form->rdbt_xsqb->click();
    EXPECT_EQ(names().size(), 3);
}

TEST_F(SelectionForm, MovesWithEqualOrderNumbers)
{
    addRecords();
    selectRow(1);
    // Swapping the equal numbers of a and b would change nothing, so the move must leave numbers
    // that really differ in order. The table is read back by SXH, then ID, to prove it.
    form->AdvShapeButton4->click();
    EXPECT_EQ(sql(QStringLiteral("select JID from CXK_ZZXX order by SXH, ID")).join(QString()), QStringLiteral("bac"));
    // The current row follows the moved record, so repeated clicks carry the same record further.
    EXPECT_EQ(form->cxGrid1DBTableView1->currentIndex().row(), 0);
    selectRow(0);
    form->AdvShapeButton5->click();
    EXPECT_EQ(sql(QStringLiteral("select JID from CXK_ZZXX order by SXH, ID")).join(QString()), QStringLiteral("abc"));
    EXPECT_EQ(form->cxGrid1DBTableView1->currentIndex().row(), 1);

    // Three refusals in the order of the messages below: up from the first row, down with nothing
    // selected, up with several rows selected. clearSelection keeps the current cell, so the
    // second one shows that the selection decides.
    selectRow(0);
    form->AdvShapeButton4->click();
    form->cxGrid1DBTableView1->clearSelection();
    form->AdvShapeButton5->click();
    form->cxGrid1DBTableView1->selectAll();
    form->AdvShapeButton4->click();
    EXPECT_EQ(prompter->messages(), (QStringList{QStringLiteral("已到第一行不能继续上移"), QStringLiteral("未选中任何行"),
                                                 QStringLiteral("请选择一行记录再上移")}));
}

TEST_F(SelectionForm, TickLimit)
{
    // Set before addRecords, because the display at its end produces the hint text with the limit
    // in it.
    form->FMaxCount = 2;
    addRecords();
    EXPECT_EQ(form->cxk_bt_lab_tsxx->text(), QStringLiteral("本项内容最多支持选择 2 个文件！"));
    tick(0);
    tick(1);
    tick(2);
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("本项内容最多支持选择 2 个文件！本次选择已经取消！")});
    EXPECT_EQ(sql(QStringLiteral("select group_concat(JID) from CXK_ZZXX where XZBZ = 1")), QStringList{QStringLiteral("a,b")});
    // The refused box must also go back in the model, or the grid would show a tick the table does
    // not hold.
    EXPECT_EQ(form->modelOf(form->grid_zzxy)->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    tick(1);   // a stored tick may be made again
    tick(0, false);
    // With a removed only b is left, so c is the second of two and passes without a further
    // message.
    tick(2);
    EXPECT_EQ(prompter->messages().size(), 1);
    EXPECT_EQ(sql(QStringLiteral("select group_concat(JID) from CXK_ZZXX where XZBZ = 1")), QStringList{QStringLiteral("b,c")});
}

TEST_F(SelectionForm, ConfirmPreparesPicturesOfTickedRecords)
{
    const QByteArray picture = png();
    // Neither /never nor /b1.png gets an answer; a request for either would show up in the request
    // list checked at the end.
    answer("/a2.png", picture);
    answer("/a3.png", picture);
    answer("/c1.jpg", picture);
    addRecords();
    addPicture("a", 1, "a1.PNG", server.url(QStringLiteral("/never")), picture);      // cached
    addPicture("a", 2, "a2.png", server.url(QStringLiteral("/a2.png")), "tiny");      // cached too short
    addPicture("a", 3, "a3", server.url(QStringLiteral("/a3.png")));
    addPicture("b", 1, "b1.png", server.url(QStringLiteral("/b1.png")));
    addPicture("c", 1, "c1.jpg", server.url(QStringLiteral("/c1.jpg")));
    tick(0);
    tick(2);
    form->btn_qdClick();
    EXPECT_TRUE(prompter->messages().isEmpty()) << prompter->messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->choice().chosen);
    // Captions run parallel to the files, one per picture, so a's caption comes three times. c is
    // numbered 3 after its place in the list, not 2 after its SXH or its place among the ticked.
    EXPECT_EQ(form->choice().pictureCaptions, (QStringList{QStringLiteral("1、营业执照"), QStringLiteral("1、营业执照"),
                                                QStringLiteral("1、营业执照"), QStringLiteral("3、资质证书")}));
    ASSERT_EQ(form->choice().pictureFiles.size(), 4);
    QStringList suffixes;
    for (const QString& f : form->choice().pictureFiles) {
        EXPECT_EQ(suite::test::readFile(f), picture) << f.toStdString();
        // Mode 600 in octal: the owner alone may read or write the prepared files.
        EXPECT_EQ(suite::test::runTool(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), f}).out.trimmed(),
                  QByteArray("600"));
        suffixes << QFileInfo(f).suffix();
    }
    // The suffix comes from FJMC in lower case, not from the content: a1.PNG gives png, and a3,
    // which has none, gives jpeg although its bytes are PNG.
    EXPECT_EQ(suffixes, (QStringList{QStringLiteral("png"), QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg")}));
    // The stored a1 is used as it is, the four bytes of a2 are not accepted as a picture and are
    // fetched again, and b is left out because it is not ticked.
    EXPECT_EQ(server.requests, (QStringList{QStringLiteral("GET /a2.png"), QStringLiteral("GET /a3.png"), QStringLiteral("GET /c1.jpg")}));
    // Downloads are kept in the table for next time. b1 stays at SFXZ 0, and its empty last column
    // is the length of a NULL.
    EXPECT_EQ(sql(QStringLiteral("select FJMC, SFXZ, length(XZTP) = %1 from CXK_FJ order by ID").arg(picture.size())),
              (QStringList{QStringLiteral("a1.PNG|1|1"), QStringLiteral("a2.png|1|1"), QStringLiteral("a3|1|1"),
                           QStringLiteral("b1.png|0|"), QStringLiteral("c1.jpg|1|1")}));
}

TEST_F(SelectionForm, RefusesAnythingButAPicture)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
    };
    // Status and content are checked separately: the second case has a good status with a wrong
    // body, the third a real picture with a bad status.
    const Case cases[] = {{"error page", 404, "<html>not found</html>"},
                          {"not a picture", 200, "<html>login first, please</html>"},
                          {"picture with an error status", 500, png()}};
    addRecords();
    addPicture("a", 1, "a1.png", server.url(QStringLiteral("/a1.png")));
    tick(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("/a1.png", c.body, c.status);
        prompter->clear();
        form->btn_qdClick();
        EXPECT_FALSE(form->choice().chosen);
        EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("下载图片失败！图片信息：\"营业执照\"--\"a1.png\"")});
        // A failed body must not be stored, otherwise the next round would take it from the table
        // instead of asking again.
        EXPECT_EQ(sql(QStringLiteral("select SFXZ, XZTP is null from CXK_FJ")), QStringList{QStringLiteral("0|1")});
    }
    EXPECT_TRUE(form->choice().pictureFiles.isEmpty());

    // A picture address that is not https is not asked for.
    answer("/a1.png", png());
    server.requests.clear();
    prompter->clear();
    // The server would now deliver a good picture, so the address itself is the only reason left
    // to refuse.
    credit::ExecLocalDbSql(form->dm(), QStringLiteral("CXK"), QStringLiteral("update CXK_FJ set XZDZ = ?"),
                           {QStringLiteral("http://127.0.0.1:%1/a1.png").arg(server.serverPort())});
    form->btn_qdClick();
    EXPECT_FALSE(form->choice().chosen);
    EXPECT_EQ(prompter->messages().size(), 1);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(SelectionForm, AConfirmAfterAFailedOneHandsBackOnlyItsOwnPictures)
{
    const QByteArray picture = png();
    addRecords();
    addPicture("a", 1, "a1.png", server.url(QStringLiteral("/never")), picture);   // cached
    addPicture("a", 2, "a2.png", server.url(QStringLiteral("/a2.png")));
    tick(0);
    answer("/a2.png", "<html>not found</html>", 404);
    form->btn_qdClick();   // a1 gathered, then a2 fails
    EXPECT_FALSE(form->choice().chosen);
    answer("/a2.png", picture);
    // If the list were not started afresh, a1 from the failed attempt would be handed back twice
    // and the count would be three.
    form->btn_qdClick();
    EXPECT_TRUE(form->choice().chosen);
    EXPECT_EQ(form->choice().pictureCaptions, (QStringList{QStringLiteral("1、营业执照"), QStringLiteral("1、营业执照")}));
    EXPECT_EQ(form->choice().pictureFiles.size(), 2);
}

TEST_F(SelectionForm, ShowFetchesAnEmptyScopeAndResynchronisingFetchesAgain)
{
    form->FCXKURL = server.url(QStringLiteral("/cxk"));
    form->FZTMC = QStringLiteral("某某建设有限公司");
    form->FLB = QStringLiteral("2");
    answer("/cxk", ok({QJsonObject{{QStringLiteral("id"), QStringLiteral("y1")}, {QStringLiteral("zbxmmc"), QStringLiteral("办公楼")},
                                   {QStringLiteral("htqsrq"), QStringLiteral("20230115")}},
                       QJsonObject{{QStringLiteral("id"), QStringLiteral("y2")}, {QStringLiteral("zbxmmc"), QStringLiteral("厂房")}}}));
    // The scope holds no records yet, so showing the form fetches them. FLB must be 2 by then, as
    // it decides which grid is used.
    form->FormShow();
    ASSERT_EQ(form->cxGrid1DBTableView1, form->grid_qyyj);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("办公楼"), QStringLiteral("厂房")}));
    EXPECT_EQ(form->modelOf(form->grid_qyyj)->index(0, 3).data().toString(), QStringLiteral("2023-01-15"));
    EXPECT_EQ(form->cxk_bt_lab_tsxx->text(), QStringLiteral(" "));
    tick(1);
    form->btn_cxtb->click();
    EXPECT_EQ(server.requests.size(), 2);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from CXK_JBXX")), QStringList{QStringLiteral("2")});
    // Fetching again replaces the rows rather than doubling them, and the tick set on y2 is gone.
    EXPECT_EQ(sql(QStringLiteral("select group_concat(JID) from CXK_QYYJ where XZBZ = 0")), QStringList{QStringLiteral("y1,y2")});

    // An empty answer leaves the hint that asks to fill the library first.
    answer("/cxk", ok({}));
    form->btn_cxtb->click();
    EXPECT_EQ(names(), QStringList{});
    EXPECT_EQ(form->cxk_bt_lab_tsxx->text(), QStringLiteral("请到Dunmere市公共资源交易平台维护主题库信息后再进行同步！"));
    EXPECT_TRUE(prompter->messages().isEmpty());
}

TEST_F(SelectionForm, PreviewShowsTheRecordsPictures)
{
    const QByteArray picture = png();
    answer("/a2.png", picture);
    addRecords();
    addPicture("a", 1, "a1.png", server.url(QStringLiteral("/never")), picture);
    addPicture("a", 2, "a2.png", server.url(QStringLiteral("/a2.png")));
    addPicture("b", 1, "b1.png", server.url(QStringLiteral("/b1.png")), picture);
    // Stays at -1 if the window never opens, which tells that apart from a preview with no cards.
    int cards = -1;
    TfrmVELGridYuLan* preview = form->previewWindow();
    QTimer poll;
    // The click below does not return while the preview is open, so the timer, running in the
    // preview's event loop, counts the cards and closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (preview->isVisible()) {
            cards = preview->cardCount();
            preview->reject();
        }
    });
    poll.start(20);
    auto* model = form->modelOf(form->grid_zzxy);
    form->grid_ViewCellClick(model->index(0, model->linkColumn()));
    // Two cards for a: one stored picture and one downloaded. b's picture must not be among them.
    EXPECT_EQ(cards, 2);
    EXPECT_EQ(server.requests, QStringList{QStringLiteral("GET /a2.png")});
    // c has no pictures, so a message takes the place of the window.
    form->grid_ViewCellClick(model->index(2, model->linkColumn()));
    EXPECT_EQ(prompter->messages(), QStringList{QStringLiteral("没有图片信息，不能预览！")});
}

} // namespace
