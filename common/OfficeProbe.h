#pragma once
// Office capability probe: can this PC turn a Word document into PDF?
// LibreOffice headless stands in for Word and WPS automation. The probe runs
// its own office process with its own profile folder (kept between starts in
// the user's cache folder), so an office the user has open is never touched,
// and it ends only the process it started.

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;

inline constexpr const char* kProbeNoOffice = "请您安装Office2007或者以上版本！";
inline constexpr const char* kProbeNoPdf = "Word转换PDF文件出错，请您重新安装Office专业版！";
inline constexpr const char* kProbeEmptyPdf = "Word转换PDF文件为空，请您重新安装Office专业版！";

// The environment check's texts.
inline constexpr const char* kCheckNoPdf = "Word转换PDF文件出错，请您重校报安装Office专业版！";
inline constexpr const char* kCheckExportFailed = "生成PDF文件出错，请重新编辑该文档！";

struct OfficeProbeOptions {
    // The office program; empty: $ORLINDE_SOFFICE when set, else "soffice"
    // on PATH.
    QString officeProgram;
    int timeoutMs = 120000;

    // Where the environment check differs from the start-up's probe:
    bool blankWhenMissing = true;   // false: a missing test document fails, reason empty
    bool smallPdfFails = true;      // false: any PDF that came out passes
    bool keepPdf = false;           // the PDF stays in the temp folder until the program ends
    QString noPdfReason = QString::fromUtf8(kProbeNoPdf);
    // Called, and waited for, when the office could not export the document
    // (before the probe settles); the check shows its message there.
    std::function<void()> exportFailed;

    // The environment check's form of the probe.
    static OfficeProbeOptions environmentCheck();
};

// The office program the probe would start, resolved to the process that
// does the work (the Debian "soffice" wrapper forks it); empty when none.
QString ResolveOfficeProgram(const QString& requested = {});

// The office profile kept between starts: $XDG_CACHE_HOME/tender-suite/
// office-profile, made 0700. Empty when that folder is not a private folder
// of this user (then each run uses a fresh profile).
QString OfficeProfileDir();

// 0 when a PDF of more than 10 bytes came out of the test document (or a new
// blank document when it does not exist), 1 otherwise with `reason` set to
// one of the three texts above or left empty when the export itself failed.
// Blocks until the probe has settled.
int TestOfficeVBA(QString& reason, const QString& testDocument,
                  const OfficeProbeOptions& options = {});

// Removes the PDFs that probes kept (run when the application object goes;
// callable earlier).
void RemoveKeptProbePdfs();

// Exports a document to a fresh PDF in the temp folder; `pdfPath` receives
// its name. True on failure, false on success.
bool ExportDocumentToPdf(const QString& officeProgram, const QString& document,
                         QString& pdfPath, int timeoutMs = 120000);

// One probe or export that does not block: start returns at once and
// settled() comes from the event loop of the object's thread, or from
// waitForSettled(). One office start does the conversion; a second follows
// only when the office asks for its first-start restart. Destroying the
// object ends its office process.
class OfficeProbeRun : public QObject {
    Q_OBJECT
public:
    explicit OfficeProbeRun(QObject* parent = nullptr);
    ~OfficeProbeRun() override;

    // The whole probe (TestOfficeVBA's answer).
    void startProbe(const QString& testDocument, const OfficeProbeOptions& options = {});
    // Only the export (ExportDocumentToPdf's answer).
    void startExport(const QString& officeProgram, const QString& document, int timeoutMs = 120000);

    bool isRunning() const { return m_phase == Phase::Running; }
    bool isSettled() const { return m_phase == Phase::Settled; }
    // The probe's result code and reason, once settled.
    int result() const { return m_result; }
    QString reason() const { return m_reason; }
    // The export's answer, once settled: failure, and the PDF's name.
    bool exportFailed() const { return m_exportFailed; }
    QString pdfPath() const { return m_pdfPath; }

    // Waits without an event loop until settled.
    void waitForSettled();

Q_SIGNALS:
    void settled(int result, const QString& reason);

private:
    enum class Phase { Idle, Running, Settled };
    void launchOffice();
    void officeEnded(bool started, bool ok, const QString& why);
    void exportEnded(bool failed);
    void settle(int result, const QString& reason);
    void timeOut();

    Phase m_phase = Phase::Idle;
    bool m_probe = false;
    QString m_office;
    QString m_document;
    QString m_profile;
    QString m_outDir;
    QString m_pdfPath;
    OfficeProbeOptions m_options;
    int m_timeoutMs = 120000;
    QDeadlineTimer m_deadline;
    bool m_restarted = false;
    bool m_officeMissing = false;      // the program would not start
    bool m_timedOut = false;
    QProcess* m_process = nullptr;
    std::unique_ptr<QTemporaryDir> m_work;      // fresh profile, output folder
    std::unique_ptr<QTemporaryDir> m_scratch;   // the blank document
    int m_result = 1;
    QString m_reason;
    bool m_exportFailed = true;
};
