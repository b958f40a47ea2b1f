#pragma once
// The seal tools Sennick, Tavrel and Gossamy: one window design hosting one
// PDF seal control each. The caller starts a tool with an input PDF, an
// output PDF and a result file, waits for its end and judges the output and
// the result file; the exit code tells nothing.
//
//   sennick|tavrel|gossamy [input] [output] [result] [view mode] [must seal]
//                          [QR flag] [total,current] [stored]
//
// The argument reading, the counter label, the result file and the button
// bar's layout are plain functions; the forms wire them to the control's
// facade (SealFacades.h) through one adapter per tool.

#include <QStringConverter>
#include <QStringList>
#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QPushButton;

namespace platform {
class ComponentRegistry;
class Prompter;
class SettingsStore;
} // namespace platform

namespace seal {

class SealControl;
class SealFacade;

enum class SealTool { Sennick, Tavrel, Gossamy };

// The fields the arguments fill.
struct SealToolArgs {
    QString FInfile;
    QString FOutfile;
    QString FMd5File;
    QString FQZCKBZ;
    QString FBXQZ;
    QString FEwmbz;
    QString FQTXX;
    QString FQZQYDMSZ;
    int FZWJGS = 0;
    int FDQWJGS = 0;
};

// Drops leading and trailing blanks and control characters.
QString TrimArgument(const QString& text);
// args without the program name; maxCount 8 (Sennick, Gossamy) or 7 (Tavrel).
SealToolArgs ReadSealToolArgs(const QStringList& args, int maxCount);
// Empty when total <= 0.
QString CounterLabelText(int total, int current);

// Writes text to fileName in the encoding, after its byte-order mark when
// bom is set. A text that is blank after trimming writes nothing and makes
// no file. The file is replaced whole (temporary file renamed over it), so
// no reader ever sees part of it. False, with the reason, when it failed.
bool StringToFile_Enc(const QString& fileName, const QString& text, QStringConverter::Encoding encoding, bool bom,
                      QString* error = nullptr);

// Where Panel1Resize puts btn_dc and lab_wjgs (and btn_sm for Sennick).
struct Panel1Layout {
    QPoint btn_dc;
    QPoint btn_sm;
    QPoint lab_wjgs;
};
// label1Right: the right edge of Tavrel's Label1.
Panel1Layout Panel1Positions(SealTool tool, int barWidth, int buttonWidth, int label1Right = 0);

// What a tool needs from outside: the component registry that makes its
// control, the prompter (messages, the PIN), the settings store (Sennick's
// mobile-signing settings) and the tender's supplier whose key may seal
// (empty: any key; SealKeys.h).
struct SealToolContext {
    platform::ComponentRegistry& registry;
    platform::Prompter& prompter;
    platform::SettingsStore& settings;
    QString tenderSupplier = {};
};

class SealAdapter;

// The main form of a tool. Construction is FormCreate; the first show runs
// FormShow, and the after-open step follows as a queued call once the
// window shows.
class TSealToolForm : public QWidget {
    Q_OBJECT
public:
    TSealToolForm(SealTool tool, const SealToolContext& context, const QStringList& args, QWidget* parent = nullptr);
    ~TSealToolForm() override;

    SealTool tool() const { return m_tool; }
    // FormCreate or FormShow asked the program to end.
    bool endRequested() const { return m_endRequested; }
    // The form closed (the program ends with it).
    bool isClosed() const { return m_closed; }

    const SealToolArgs& fields() const { return m_args; }
    bool FisCreated() const { return m_created; }
    // FisOpened (Sennick, Gossamy) or m_isOpen (Tavrel).
    bool FisOpened() const { return m_opened; }
    bool confirmMode() const;
    bool afterOpenDone() const { return m_afterOpenDone; }

    // The hosted control and its facade (null when it was not created).
    SealControl* control() const;
    SealFacade* facade() const;

    QFrame* Panel1 = nullptr;
    QPushButton* btn_dc = nullptr;
    QPushButton* btn_sm = nullptr;      // Sennick only
    QLabel* lab_wjgs = nullptr;
    QLabel* Label1 = nullptr;           // Tavrel only
    QFrame* Panel2 = nullptr;
    QFrame* pnl_top = nullptr;          // not in Tavrel
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Err = nullptr;

    void btn_dcClick();
    void btn_smClick();
    void btn_OKClick();
    void btn_ErrClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void FormCreate(const QStringList& args);
    void FormShow();
    void TavrelFormShow();
    void WMDocOpened();
    void saveSealed();
    void saveTavrel();
    void Panel1Resize();
    void requestEnd();
    void message(const QString& text);
    bool writeResult(const QString& text, bool bom);

    SealTool m_tool;
    SealToolContext m_context;
    std::unique_ptr<SealAdapter> m_adapter;
    SealToolArgs m_args;
    bool m_created = false;
    bool m_opened = false;
    bool m_shown = false;
    bool m_afterOpenDone = false;
    bool m_endRequested = false;
    bool m_closed = false;
};

// The program: style, prompter (SEALTOOL_PROMPTER=stderr answers on stderr),
// the key windows, the form, the message loop; always 0.
int RunSealTool(int argc, char** argv, SealTool tool);

} // namespace seal
