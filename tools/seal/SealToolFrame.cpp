/*
 * Runs a one-window program that opens a PDF in a seal control, lets the user seal or check it,
 * saves the sealed copy and leaves a small result file. RunSealTool prepares the prompter and
 * registry; the form's constructor builds the widgets, creates the control through a SealAdapter
 * and then reads the arguments; the first show event opens the document. The adapters turn the
 * facades' differing result codes into booleans, so the form can treat them alike. m_created and
 * m_opened gate the later steps: without a control nothing is opened, and without an open document
 * nothing is saved. RunSealTool returns 0 however the run went, so the outcome shows in the files.
 */
#include "tools/seal/SealToolFrame.h"

#include "common/log4me.h"
#include "common/forms/QtTranslations.h"
#include "common/forms/TextRoom.h"
#include "common/forms/WidgetPrompter.h"
#include "export/forms/CaForms.h"
#include "platform/FileReplace.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/seal/ComponentRegistry.h"
#include "platform/seal/SealEngine.h"
#include "tools/seal/SealFacades.h"
#include "tools/seal/SealKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>

namespace seal {

namespace {

const QString kCaption = QStringLiteral("PDF文件签章");
const QString kOpenFailed = QStringLiteral("打开投标文件失败，请重新生成标书");
const QString kNoSeal = QStringLiteral("没有对PDF文件签章，不能导出!");
const QString kSaveFailed = QStringLiteral("保存签章后的PDF文件出错！");
const QString kTavrelSaveFailed = QStringLiteral("保存签章后的文件出错，不能导出！");
const QString kCloseFailed = QStringLiteral("关闭签章PDF文件出错！");
const QString kTavrelLabel1 =
    QStringLiteral("必须对PDF文件进行签章，签章完成后请点  \"完成签章\"  按钮关闭");

constexpr int kButtonWidth = 103;
// The least width of the counter label; FormCreate widens the label when its text needs more.
constexpr int kCounterLabelWidth = 442;
constexpr int kButtonHeight = 33;

// Counts as blank everything up to U+0020, later control characters such as U+0085, and Unicode
// spaces such as the full-width U+3000.
bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c.isSpace();
}

// Upper- or lower-case MD5 of a file; empty when it cannot be read.
QString fileDigest(const QString& path, bool upper)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData gives false when the file was not read to its end, so a partial read yields no
    // digest. An empty file still has one, which leaves the empty string free to mean failure.
    if (!hash.addData(&f))
        return {};
    const QString hex = QString::fromLatin1(hash.result().toHex());
    return upper ? hex.toUpper() : hex;
}

QFont songFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void makeRed(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(p);
}

} // namespace

// Moves both ends inward past blanks and keeps those inside: for " a b" plus a tab, begin stops at
// 1 and end at 4, giving "a b". The begin < end tests make an all-blank text end up empty instead
// of running past the other end.
QString TrimArgument(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Assigns arguments by position; those not given leave their fields at the defaults, and those
// beyond maxCount are ignored. maxCount must not exceed 8, the number of entries in the table
// below.
SealToolArgs ReadSealToolArgs(const QStringList& args, int maxCount)
{
    SealToolArgs a;
    // The order of this table is the order of the command line, so a new argument can only go at
    // the end without shifting the others.
    QString* const fields[] = {&a.FInfile, &a.FOutfile, &a.FMd5File, &a.FQZCKBZ,
                              &a.FBXQZ,   &a.FEwmbz,   &a.FQTXX,    &a.FQZQYDMSZ};
    const int n = std::min<int>(static_cast<int>(args.size()), maxCount);
    for (int i = 0; i < n; ++i)
        *fields[i] = TrimArgument(args.at(i));
    // The seventh argument carries the two counters: "5,2" gives FZWJGS 5 and FDQWJGS 2, while "5"
    // alone has one part and leaves both as they were.
    if (n >= 7) {
        const QStringList parts = a.FQTXX.split(QLatin1Char(','));
        if (parts.size() >= 2) {
            a.FZWJGS = parts.at(0).toInt();   // 0 when no integer
            a.FDQWJGS = parts.at(1).toInt();
        }
    }
    return a;
}

// With "5,2" on the command line the text says that five files need sealing and the second is in
// hand. A total of zero or less gives no text; current is not checked against total.
QString CounterLabelText(int total, int current)
{
    if (total <= 0)
        return {};
    return QStringLiteral("共有%1个文件需要签章，正在对第%2个文件进行签章").arg(total).arg(current);
}

bool StringToFile_Enc(const QString& fileName, const QString& text, QStringConverter::Encoding encoding, bool bom,
                      QString* error)
{
    // Blank text counts as success and the file is not touched, so an older file of that name
    // stays. Callers for whom empty text means failure must test for it first, as writeResult
    // does.
    if (text.trimmed().isEmpty())
        return true;
    // The byte order mark comes out with the first encode call, and there is just one, so it
    // stands once at the start. A 32-digit digest in UTF-8 takes 35 bytes with it and 32 without.
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray bytes = encoder.encode(text);
    std::string why;
    if (!platform::replaceFileContents(QFile::encodeName(fileName).toStdString(),
                                       std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

// Centres the save button and sets the counter label 10 pixels to its right. For Sennick with a
// bar of 1124 and buttons of 103, btn_dc is at (1124 - 103) / 2 = 510, btn_sm at 510 - 10 - 103 =
// 397 and the label at 510 + 103 + 10 = 623.
Panel1Layout Panel1Positions(SealTool tool, int barWidth, int buttonWidth, int label1Right)
{
    Panel1Layout l;
    const int centred = (barWidth - buttonWidth) / 2;
    switch (tool) {
    case SealTool::Sennick:
        // The floor of 120 leaves room for btn_sm on the left: 120 - 10 - 103 = 7, still inside
        // the bar.
        l.btn_dc = {std::max(centred, 120), 8};
        l.btn_sm = {l.btn_dc.x() - 10 - buttonWidth, 8};
        break;
    case SealTool::Tavrel: {
        const int a = std::max(centred, 3);
        const int b = std::max(a, label1Right + 10);
        // The button moves right of Label1 if centring would cover it, but staying on the bar
        // comes first. With the label ending at 620, b is 630: a bar of 1000 keeps 630, while in a
        // bar of 700 the button would end at 733, so it goes to 700 - 103 - 20 = 577.
        int left = b + buttonWidth > barWidth ? barWidth - buttonWidth - 20 : b;
        // In a bar narrower than the button the sum above turns negative; the button then starts
        // at 10.
        l.btn_dc = {std::max(left, 10), 3};
        break;
    }
    case SealTool::Gossamy:
        l.btn_dc = {std::max(centred, 3), 3};
        break;
    }
    l.lab_wjgs = {l.btn_dc.x() + buttonWidth + 10, 10};
    return l;
}

// What each tool does with its control at the frame's points.
class SealAdapter {
public:
    virtual ~SealAdapter() = default;
    // Null until create has succeeded.
    virtual SealFacade* facade() const = 0;
    // Must succeed before any other call except facade(), since the adapters use their control
    // without testing it. The panel needs its layout by then.
    virtual bool create(QWidget* panel, QString* error) = 0;
    // Sennick, Gossamy: the settings of the confirm or the seal mode.
    virtual void modeSettings(bool confirm, bool hasOutput) = 0;
    // bothPaths says that an output path was given along with the input; the Sennick and Gossamy
    // adapters then hide further commands of the control.
    virtual bool open(const QString& input, bool bothPaths) = 0;
    // Only Sennick has work to do here; the form calls it for no other tool.
    virtual void afterOpen() {}
    virtual long sealCount() = 0;
    virtual bool save(const QString& output) = 0;
    virtual bool closeDocument() = 0;

protected:
    static void fill(QWidget* panel, QWidget* control, bool visible)
    {
        // Adding the control to the layout also makes it a child of the panel, which is why the
        // facades are created with a null parent.
        panel->layout()->addWidget(control);
        control->setVisible(visible);
    }
};

namespace {

// Success is 1 from LoadFile but any non-zero value from SaveTo and CloseDoc; the overrides below
// turn both kinds into booleans.
class SennickAdapter : public SealAdapter {
public:
    explicit SennickAdapter(const SealToolContext& c) : m_context(c) {}
    SealFacade* facade() const override { return m_control.get(); }

    bool create(QWidget* panel, QString* error) override
    {
        m_control = THWThrPostil::create(m_context.registry, m_context.prompter, nullptr, error);
        if (!m_control)
            return false;
        fill(panel, m_control->control(), false);
        const QString host = setting(QStringLiteral("MobileHost"));
        // Without a configured host the value is left empty, as the pattern would otherwise yield
        // an address with a port but no host.
        m_control->SetValue(QStringLiteral("SET_MOBILE_KEYURL"),
                            host.isEmpty() ? QString() : QStringLiteral("https://%1:7081/").arg(host));
        m_control->SetValue(QStringLiteral("SET_MOBILE_APPKEY"), setting(QStringLiteral("AppKey")));
        m_control->SetValue(QStringLiteral("SET_MOBILE_APPID"), QStringLiteral("qmzhydx_qcfYextbvUvrf"));
        return true;
    }

    void modeSettings(bool confirm, bool hasOutput) override
    {
        m_control->setProperty(THWThrPostil::ShowScrollBarButton, 2);
        m_control->HideMenuItem(16405);
        m_control->setProperty(THWThrPostil::ShowDefMenu, 0);
        m_control->setProperty(THWThrPostil::ShowToolBar, confirm ? 0 : 1);
        if (!confirm && hasOutput)
            m_control->HideMenuItem(23);
    }

    bool open(const QString& input, bool bothPaths) override
    {
        // In confirm mode with an output path this is the only place that hides item 23, since
        // modeSettings skips it there. In seal mode it has been hidden already and this repeats
        // the call.
        if (bothPaths)
            m_control->HideMenuItem(23);
        return m_control->LoadFile(input) == 1;
    }

    // Runs from WMDocOpened and again at each press of btn_sm, so it can run several times for one
    // document, and also when none is open.
    void afterOpen() override
    {
        // The login value serves as user id and password; it is never logged.
        QString login = setting(QStringLiteral("LoginValue"));
        m_control->Login(login, 1, 0xFFFF, login, QString());
        platform::wipeSecret(login);
        m_control->SetValue(QStringLiteral("SET_PILIANGSEAL_MODE"), QStringLiteral("1"));
        m_control->setProperty(THWThrPostil::CurrAction, THWThrPostil::kSealAction);
    }

    long sealCount() override { return m_control->GetNoteNum(THWThrPostil::kSealNoteType); }
    bool save(const QString& output) override { return m_control->SaveTo(output, QStringLiteral("pdf"), 0) != 0; }
    bool closeDocument() override { return m_control->CloseDoc(0) != 0; }

private:
    QString setting(const QString& name) const
    {
        return m_context.settings.readString(QStringLiteral("Software/Sennick/MobileSigning"), name);
    }

    SealToolContext m_context;
    std::unique_ptr<THWThrPostil> m_control;
};

// The result codes run the other way from Sennick's: 0 from LoadFile and SaveFile means success.
class TavrelAdapter : public SealAdapter {
public:
    explicit TavrelAdapter(const SealToolContext& c) : m_context(c) {}
    SealFacade* facade() const override { return m_control.get(); }
    // Valid only after create has succeeded; TavrelFormShow tests m_created before it asks for the
    // reader.
    TSZPdfReader& reader() const { return *m_control; }

    bool create(QWidget* panel, QString* error) override
    {
        m_control = TSZPdfReader::create(m_context.registry, m_context.prompter, nullptr, error);
        if (!m_control)
            return false;
        fill(panel, m_control->control(), true);
        return true;
    }

    // Nothing to do: TavrelFormShow sets the toolbar itself, and this tool has no confirm mode.
    void modeSettings(bool, bool) override {}
    bool open(const QString& input, bool) override { return m_control->LoadFile(input) == 0; }
    long sealCount() override { return m_control->GetSealCount(); }
    bool save(const QString& output) override
    {
        // The control's result counts too: a file left at the output by an
        // earlier run must not pass for this one.
        return m_control->SaveFile(output) == 0 && QFileInfo::exists(output);
    }
    bool closeDocument() override
    {
        // UnloadFile gives no result, so closing counts as done.
        m_control->UnloadFile();
        return true;
    }

    // Frees the control; what goes wrong on the way is only logged.
    void free()
    {
        try {
            m_control.reset();
        } catch (...) {
            LogInfo(QStringLiteral("TSPApplication.Free 异常！"));
        }
    }

private:
    SealToolContext m_context;
    std::unique_ptr<TSZPdfReader> m_control;
};

class GossamyAdapter : public SealAdapter {
public:
    explicit GossamyAdapter(const SealToolContext& c) : m_context(c) {}
    SealFacade* facade() const override { return m_control.get(); }

    bool create(QWidget* panel, QString* error) override
    {
        m_control = TTZPDFViewer::create(m_context.registry, m_context.prompter, nullptr, error);
        if (!m_control)
            return false;
        fill(panel, m_control->control(), false);
        return true;
    }

    void modeSettings(bool confirm, bool hasOutput) override
    {
        // Confirm mode drops the whole toolbar; seal mode keeps it and only takes away its first
        // three buttons when an output path is set.
        if (confirm)
            m_control->setDispToolBar(false);
        else if (hasOutput)
            hideButtons();
    }

    bool open(const QString& input, bool bothPaths) override
    {
        if (bothPaths)
            hideButtons();
        if (!m_control->OpenFile(input, QString()))
            return false;
        // Taken while the input is freshly opened, as the measure for save: if the input has 12
        // pages, an output that reads back with 11 is reported as a failed save.
        m_inputPages = m_control->control()->engine().pageCount();
        return true;
    }

    long sealCount() override { return m_control->GetCurrentSignatureCount(); }

    // A save is checked: the control's result, and the output read back,
    // which must exist and hold the input's pages.
    bool save(const QString& output) override
    {
        if (!m_control->SaveAs(output))
            return false;
        // A separate engine reads the file from disk, so the check does not rest on what the
        // control holds in memory.
        platform::SealEngine check;
        return check.open(output) && check.pageCount() == m_inputPages;
    }

    bool closeDocument() override
    {
        m_control->CloseFile();
        return true;
    }

private:
    void hideButtons()
    {
        for (long i = 0; i < 3; ++i)
            m_control->ShowToolBarButton(i, false);
    }

    SealToolContext m_context;
    std::unique_ptr<TTZPDFViewer> m_control;
    int m_inputPages = -1;
};

std::unique_ptr<SealAdapter> makeAdapter(SealTool tool, const SealToolContext& context)
{
    switch (tool) {
    case SealTool::Sennick:
        return std::make_unique<SennickAdapter>(context);
    case SealTool::Tavrel:
        return std::make_unique<TavrelAdapter>(context);
    // Leaves the switch for the return below it, which also gives the function a result for a
    // value outside the enum.
    case SealTool::Gossamy:
        break;
    }
    return std::make_unique<GossamyAdapter>(context);
}

// Enables a button again however the click ends.
struct ReenableOnExit {
    // The button must outlive the guard. That holds even when a click ends in close(), because the
    // form lives on RunSealTool's stack and closing it does not destroy it.
    QPushButton* button;
    ~ReenableOnExit() { button->setEnabled(true); }
};

} // namespace

TSealToolForm::TSealToolForm(SealTool tool, const SealToolContext& context, const QStringList& args,
                             QWidget* parent)
    : QWidget(parent), m_tool(tool), m_context(context), m_adapter(makeAdapter(tool, context))
{
    // The widgets come first: FormCreate puts the control into Panel2's layout and writes to
    // lab_wjgs.
    buildWindow();
    FormCreate(args);
}

TSealToolForm::~TSealToolForm()
{
    // Runs before the members are destroyed, so the control is released through free() and the
    // adapter's own destructor finds its pointer empty.
    if (m_tool == SealTool::Tavrel)
        static_cast<TavrelAdapter&>(*m_adapter).free();
}

// True for Sennick and Gossamy when the fourth argument is exactly "2". It reads m_args, so it
// means nothing before FormCreate has parsed them.
bool TSealToolForm::confirmMode() const
{
    return m_tool != SealTool::Tavrel && m_args.FQZCKBZ == QLatin1String("2");
}

SealControl* TSealToolForm::control() const
{
    SealFacade* f = facade();
    return f ? f->control() : nullptr;
}

SealFacade* TSealToolForm::facade() const
{
    return m_adapter->facade();
}

void TSealToolForm::buildWindow()
{
    setWindowTitle(kCaption);
    const bool tavrel = m_tool == SealTool::Tavrel;
    resize(tavrel ? QSize(1000, 600) : QSize(1124, 669));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(tavrel ? 39 : 50);
    // Panel1 has no layout. Its buttons and labels are placed by Panel1Resize, which runs only
    // through this filter.
    Panel1->installEventFilter(this);
    btn_dc = new QPushButton(tavrel ? QStringLiteral("完成签章") : QStringLiteral("保存"), Panel1);
    btn_dc->setObjectName(QStringLiteral("btn_dc"));
    btn_dc->setFixedSize(kButtonWidth, kButtonHeight);
    connect(btn_dc, &QPushButton::clicked, this, &TSealToolForm::btn_dcClick);
    if (m_tool == SealTool::Sennick) {
        btn_sm = new QPushButton(QStringLiteral("扫码"), Panel1);
        btn_sm->setObjectName(QStringLiteral("btn_sm"));
        btn_sm->setFixedSize(kButtonWidth, kButtonHeight);
        connect(btn_sm, &QPushButton::clicked, this, &TSealToolForm::btn_smClick);
    }
    lab_wjgs = new QLabel(Panel1);
    lab_wjgs->setObjectName(QStringLiteral("lab_wjgs"));
    lab_wjgs->setFont(songFont(19, true));
    lab_wjgs->setFixedSize(kCounterLabelWidth, 19);
    makeRed(lab_wjgs);
    if (tavrel) {
        // Tavrel hides the label but still creates it, because FormCreate and Panel1Resize use it
        // without a test.
        lab_wjgs->hide();
        Label1 = new QLabel(kTavrelLabel1, Panel1);
        Label1->setObjectName(QStringLiteral("Label1"));
        Label1->setFont(songFont(16, false));
        makeRed(Label1);
    }

    // pnl_top and its buttons do not exist for Tavrel; FormShow can use them untested because
    // Tavrel takes TavrelFormShow instead.
    if (!tavrel) {
        pnl_top = new QFrame(this);
        pnl_top->setObjectName(QStringLiteral("pnl_top"));
        pnl_top->setFixedHeight(41);
        auto* row = new QHBoxLayout(pnl_top);
        row->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(QStringLiteral("    请认真核对签章后的PDF文件内容是否有误！！！"), pnl_top);
        caption->setFont(songFont(19, false));
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        makeRed(caption);
        row->addWidget(caption, 1);
        auto* pnl2 = new QFrame(pnl_top);
        pnl2->setObjectName(QStringLiteral("pnl2"));
        pnl2->setFixedWidth(284);
        auto* buttons = new QHBoxLayout(pnl2);
        btn_OK = new QPushButton(QStringLiteral("确认无误"), pnl2);
        btn_OK->setObjectName(QStringLiteral("btn_OK"));
        btn_Err = new QPushButton(QStringLiteral("文件有误"), pnl2);
        btn_Err->setObjectName(QStringLiteral("btn_Err"));
        buttons->addWidget(btn_OK);
        buttons->addWidget(btn_Err);
        row->addWidget(pnl2);
        pnl_top->hide();
        connect(btn_OK, &QPushButton::clicked, this, &TSealToolForm::btn_OKClick);
        connect(btn_Err, &QPushButton::clicked, this, &TSealToolForm::btn_ErrClick);
    }

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // SealAdapter::fill adds the control to this layout, so it has to exist before the adapter's
    // create runs.
    auto* fill = new QVBoxLayout(Panel2);
    fill->setContentsMargins(0, 0, 0, 0);

    if (tavrel) {
        outer->addWidget(Panel1);
        outer->addWidget(Panel2, 1);
    } else {
        outer->addWidget(pnl_top);
        outer->addWidget(Panel2, 1);
        outer->addWidget(Panel1);
    }
}

void TSealToolForm::FormCreate(const QStringList& args)
{
    QString why;
    if (!m_adapter->create(Panel2, &why)) {
        if (m_tool == SealTool::Sennick)
            message(QStringLiteral("打开签章控件失败，请确认是否已经安装了签章驱动！"));
        else if (m_tool == SealTool::Tavrel)
            message(QStringLiteral("打开签章程序失败，请确认是否已经正确安装了签章驱动！"));
        // The constructor is still running, so this only sets the flag; RunSealTool reads it and
        // neither shows the form nor enters the event loop.
        requestEnd();
        return;
    }
    m_created = true;
    if (SealControl* c = control()) {
        // Both callbacks capture copies of the tool and the supplier instead of the form, so they
        // do not depend on its lifetime. An empty answer from the judge lets the key seal; any
        // other text is the refusal.
        c->setKeyChooser([tool = m_tool](const QStringList& folders) { return chooseSealKey(tool, folders); });
        c->setKeyJudge([tool = m_tool, supplier = m_context.tenderSupplier](const QString& subject) {
            return judgeSealKey(tool, supplier, subject);
        });
    }
    // Tavrel takes seven arguments, so FQZQYDMSZ stays at its default there even if an eighth is
    // passed.
    m_args = ReadSealToolArgs(args, m_tool == SealTool::Tavrel ? 7 : 8);
    lab_wjgs->setText(CounterLabelText(m_args.FZWJGS, m_args.FDQWJGS));
    // Counters of two digits and more: the label grows past its design width.
    const QFontMetrics counterMetrics(lab_wjgs->font());
    lab_wjgs->setFixedWidth(std::max(
        kCounterLabelWidth, counterMetrics.horizontalAdvance(lab_wjgs->text()) + textroom::glyphRoom(counterMetrics)));
    if (Label1) {
        Label1->setText(kTavrelLabel1);
        // The label needs its real size and place here, since Panel1Resize derives the button's
        // position from its right edge.
        Label1->adjustSize();
        Label1->move(20, 10);
    }
}

void TSealToolForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window gets further show events, for instance when it is restored after being minimised;
    // the document must be opened only at the first.
    if (m_shown)
        return;
    // Set before the calls below, because requestEnd queues a close only once the form counts as
    // shown.
    m_shown = true;
    if (m_tool == SealTool::Tavrel)
        TavrelFormShow();
    else
        FormShow();
}

void TSealToolForm::FormShow()
{
    // Without a control the lines below would use a null pointer.
    if (!m_created) {
        requestEnd();
        return;
    }
    btn_dc->setEnabled(true);
    if (btn_sm)
        btn_sm->setEnabled(true);
    control()->setVisible(true);
    const bool confirm = confirmMode();
    pnl_top->setVisible(confirm);
    Panel1->setVisible(!confirm);
    const bool hasOutput = !m_args.FOutfile.isEmpty();
    m_adapter->modeSettings(confirm, hasOutput);

    // Gossamy gets the follow-up step even with no input path, Sennick only after opening an input
    // with an output path set. Without an output path Sennick's login waits for btn_sm. A failed
    // open returns early and skips the step for both.
    bool afterOpen = m_tool == SealTool::Gossamy;
    if (!m_args.FInfile.isEmpty()) {
        if (!m_adapter->open(m_args.FInfile, hasOutput)) {
            message(kOpenFailed);
            return;
        }
        m_opened = true;
        afterOpen = afterOpen || hasOutput;
    }
    // Runs once the window is on the screen.
    if (afterOpen)
        QMetaObject::invokeMethod(this, &TSealToolForm::WMDocOpened, Qt::QueuedConnection);
}

void TSealToolForm::WMDocOpened()
{
    m_afterOpenDone = true;
    if (m_tool == SealTool::Sennick) {
        m_adapter->afterOpen();
    } else {
        control()->setVisible(true);
        showMaximized();
    }
}

// The paths decide the case. With no input nothing is opened; with an input alone the file is
// shown without toolbar or button bar; with both, the button bar appears, toolbar buttons 0 to 2
// are hidden and the file can be sealed and saved.
void TSealToolForm::TavrelFormShow()
{
    if (!m_created) {
        requestEnd();
        return;
    }
    TSZPdfReader& reader = static_cast<TavrelAdapter&>(*m_adapter).reader();
    LogInfo(QStringLiteral("FormShow:") + m_args.FInfile);
    m_opened = false;
    btn_dc->setEnabled(true);
    Panel1->hide();
    reader.setShowToolBar(true);
    reader.Set_ShowToolBarButton(0, true);
    reader.Set_ShowToolBarButton(1, true);
    if (m_args.FInfile.isEmpty())
        return;
    if (m_args.FOutfile.isEmpty()) {
        reader.setShowToolBar(false);
        if (!m_adapter->open(m_args.FInfile, false)) {
            message(kOpenFailed);
            return;
        }
        m_opened = true;
        return;
    }
    Panel1->show();
    LogInfo(QStringLiteral("Pdf_Open:") + m_args.FInfile);
    reader.setShowToolBar(true);
    for (long i = 0; i < 3; ++i)
        reader.Set_ShowToolBarButton(i, false);
    if (!m_adapter->open(m_args.FInfile, true)) {
        message(kOpenFailed);
        return;
    }
    // The control keeps the path only; it never writes the input.
    reader.SetSaveFiePath(m_args.FInfile);
    // An input that already bears a seal gets its digest written at once, so a result exists even
    // if the user closes without saving. A later save replaces it with the digest of the output.
    // An unreadable input is passed over here without a message.
    if (reader.GetSealCount() > 0 && !m_args.FMd5File.isEmpty()) {
        const QString digest = fileDigest(m_args.FInfile, false);
        if (!digest.isEmpty())
            writeResult(digest, true);
    }
    m_opened = true;
    btn_dc->setEnabled(true);
}

void TSealToolForm::btn_dcClick()
{
    if (m_tool == SealTool::Tavrel)
        saveTavrel();
    else
        saveSealed();
}

void TSealToolForm::saveSealed()
{
    // With no output path or no open document there is nothing to save, and the button just closes
    // the window.
    if (m_args.FOutfile.isEmpty() || !m_opened) {
        close();
        return;
    }
    btn_dc->setEnabled(false);
    ReenableOnExit reenable{btn_dc};
    // A seal is required only when the fifth argument is "1"; otherwise the file may be saved with
    // none.
    if (m_args.FBXQZ == QLatin1String("1") && m_adapter->sealCount() < 1) {
        message(kNoSeal);
        return;
    }
    if (!m_adapter->save(m_args.FOutfile)) {
        message(kSaveFailed);
        return;
    }
    // A failed close is reported but does not stop the run, as the output has been saved by then.
    if (!m_adapter->closeDocument() && m_tool == SealTool::Sennick)
        message(kCloseFailed);
    // Cleared before the result is written: if that fails the window stays, and the next press
    // closes it through the first test instead of saving again.
    m_opened = false;
    // The digest is taken from the saved output, so this must follow the save. It is upper-case
    // without a byte order mark here, lower-case with one in saveTavrel; a reader of the result
    // file has to expect the form of its tool.
    if (!m_args.FMd5File.isEmpty() && !writeResult(fileDigest(m_args.FOutfile, true), false))
        return;
    close();
}

// Stricter than saveSealed: at least one seal is needed whatever FBXQZ says, and without an output
// path or an open document the press does nothing and leaves the window open.
void TSealToolForm::saveTavrel()
{
    if (m_args.FOutfile.isEmpty() || !m_opened)
        return;
    btn_dc->setEnabled(false);
    ReenableOnExit reenable{btn_dc};
    if (m_adapter->sealCount() < 1) {
        message(kNoSeal);
        return;
    }
    if (!m_adapter->save(m_args.FOutfile)) {
        message(kTavrelSaveFailed);
        return;
    }
    m_adapter->closeDocument();
    m_opened = false;
    if (!m_args.FMd5File.isEmpty() && !writeResult(fileDigest(m_args.FOutfile, false), true))
        return;
    close();
}

void TSealToolForm::btn_smClick()
{
    if (m_tool == SealTool::Sennick && m_created)
        m_adapter->afterOpen();
}

// The user's approval is recorded as the plain text "OK" in the result file. The window closes
// even if that write fails; writeResult has shown the reason by then.
void TSealToolForm::btn_OKClick()
{
    if (m_created)
        m_adapter->closeDocument();
    m_opened = false;
    if (!m_args.FMd5File.isEmpty())
        writeResult(QStringLiteral("OK"), false);
    close();
}

// Writes no result, so a rejected file differs from an approved one by the missing "OK"; a result
// file already there stays as it was.
void TSealToolForm::btn_ErrClick()
{
    if (m_created)
        m_adapter->closeDocument();
    m_opened = false;
    close();
}

bool TSealToolForm::writeResult(const QString& text, bool bom)
{
    QString why;
    // Tested first because StringToFile_Enc reports success for blank text without writing
    // anything, which would hide a failed digest.
    if (text.isEmpty()) {
        // The digest could not be taken: the output is not readable.
        message(kSaveFailed);
        return false;
    }
    if (StringToFile_Enc(m_args.FMd5File, text, QStringConverter::Utf8, bom, &why))
        return true;
    message(QStringLiteral("写入签章结果文件出错：%1").arg(why));
    return false;
}

void TSealToolForm::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    QWidget::closeEvent(event);
}

bool TSealToolForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize)
        Panel1Resize();
    // The event is only observed and goes on to Panel1 as usual.
    return QWidget::eventFilter(watched, event);
}

void TSealToolForm::Panel1Resize()
{
    // QRect::right() is the last pixel inside, hence the 1: a label at x 20 and 600 wide gives 619
    // + 1 = 620, and the button may start at 630. Without the label 0 is passed, which only the
    // Tavrel case reads.
    const int label1Right = Label1 ? Label1->geometry().right() + 1 : 0;
    const Panel1Layout l = Panel1Positions(m_tool, Panel1->width(), btn_dc->width(), label1Right);
    btn_dc->move(l.btn_dc);
    if (btn_sm)
        btn_sm->move(l.btn_sm);
    lab_wjgs->move(l.lab_wjgs);
}

void TSealToolForm::requestEnd()
{
    m_endRequested = true;
    // Queued because the form can ask for its end from within its own show event, which should
    // finish first.
    if (m_shown)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TSealToolForm::message(const QString& text)
{
    m_context.prompter.message(text, kCaption, platform::Prompter::Icon::Information);
}

int RunSealTool(int argc, char** argv, SealTool tool)
{
    QApplication app(argc, argv);
    // The plain look for Tavrel; the other two take a classic themed look.
    if (tool != SealTool::Tavrel)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // A console prompter set up through the environment takes the place of message windows, so the
    // tool can run without anyone to click them.
    if (auto console = platform::consolePrompterFromEnvironment("SEALTOOL"))
        platform::Prompter::setInstance(std::move(console));
    else
        platform::Prompter::setInstance(std::make_unique<WidgetPrompter>());
    InstallQtTranslations(&app);
    std::unique_ptr<Log4meSession> log;
    // Only the Tavrel paths of this form write log lines, so only that tool opens a log session.
    if (tool == SealTool::Tavrel)
        log = std::make_unique<Log4meSession>();
    {
        // The key windows the export shows, for a choice among several keys.
        TBJCA_LogFrom keyLogin;
        installCertForms();
        platform::ComponentRegistry registry;
        const SealToolContext context{registry, platform::Prompter::instance(), platform::SettingsStore::currentUser(),
                                      tenderSupplierFromEnvironment()};
        QStringList args = QCoreApplication::arguments();
        // Drops the program's own name, so that index 0 is the input path as ReadSealToolArgs
        // expects.
        args.removeFirst();
        TSealToolForm form(tool, context, args);
        if (!form.endRequested()) {
            if (tool == SealTool::Tavrel) {
                form.showMaximized();
            } else {
                // Centres the window in the space left by task bars: for 1124 by 669 on a free
                // area of 1920 by 1080 at the origin, (959, 539) - (561, 334) puts its corner at
                // (398, 205).
                form.move(form.screen()->availableGeometry().center() - form.rect().center());
                form.show();
            }
            app.exec();
        }
    }
    // Comes after the inner block, whose end has destroyed the form and then the context, both of
    // which use the prompter.
    platform::Prompter::setInstance(nullptr);
    return 0;
}

} // namespace seal
