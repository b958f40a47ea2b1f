/*
 * Runs the document writer under the program's busy flag and translates what comes back into a
 * result code, the file names and, where needed, a message to the user. While the writer works,
 * control returns here only through the observer, which copies its counters into the progress
 * state. The packer's function wraps the same call and folds its two names into one string.
 */
#include "boq/pricedbill/BidBillWriter.h"
#include "common/ErrorText.h"

#include "common/ProgressState.h"
#include "common/log4me.h"
#include "model/ZT_GCLQDWriter.h"
#include "platform/Prompter.h"

#include <QDir>

namespace boq {

namespace {

using model::ZT_GCLQD::BillWriteResult;

const QString kCaption = QStringLiteral("提示");

// The writer's counters onto the progress window.
class WindowObserver : public model::ZT_GCLQD::BillWriteObserver {
public:
    // Keeps a reference, so the progress state must outlive the observer; here both last for the
    // whole writing call.
    explicit WindowObserver(common::ProgressState& p) : m_p(p) {}

    void started() override
    {
        // Both bars start with a total of -1, which stays until project() or unit() brings a real
        // count.
        m_p.line1Visible = m_p.line2Visible = true;
        m_p.bar1 = {true, -1, 0, {}};
        m_p.bar2 = {true, -1, 0, {}};
        m_p.line1 = m_p.line2 = QStringLiteral(" ");
        m_p.pane1.clear();
        m_p.pane2.clear();
        m_p.show();
    }
    void project(int number, int count, const QString& name) override
    {
        m_p.bar1 = {true, count, number, common::ProgressState::counter(number, count)};
        m_p.line1 = QStringLiteral("单项工程：") + name;
        m_p.pump();
    }
    void unit(int number, int count, const QString& name) override
    {
        m_p.bar2 = {true, count, number, common::ProgressState::counter(number, count)};
        m_p.line2 = QStringLiteral("单位工程：") + name;
        m_p.pump();
    }
    // Touches only the two panes, so the bars keep showing the project and unit in progress.
    void row(const char* table, int number, int count) override
    {
        m_p.pane1 = paneName(table);
        m_p.pane2 = common::ProgressState::counter(number, count);
        m_p.pump();
    }

private:
    static QString paneName(const char* table)
    {
        const QLatin1String t(table);
        if (t == QLatin1String("FBFXQD"))
            return QStringLiteral("分部分项清单:");
        if (t == QLatin1String("HLB"))
            return QStringLiteral("含量表:");
        if (t == QLatin1String("CJHZB"))
            return QStringLiteral("主要材料:");
        if (t == QLatin1String("ZYFYB"))
            return QStringLiteral("单位工程费用表:");
        if (t == QLatin1String("ZYFYMXB"))
            return QStringLiteral("单位工程费用明细:");
        // A table without a caption here clears the first pane, while its row counter still moves
        // on.
        return {};
    }

    common::ProgressState& m_p;
};

} // namespace

int tb_sctbwj(const BidBillWriterEnv& env, const QString& ADBName, const QString& ADcml, const QString& ABID,
              const QString& ABMGYSXH, QString& ABDName, QString& AZYNames)
{
    // Cleared ahead of the busy test, so a call that is turned away also hands back empty names.
    ABDName.clear();
    AZYNames.clear();
    BusyGuard busy(env.gBusy);
    // Returns without a message and without touching the progress window, which may belong to the
    // run that holds the flag.
    if (!busy.taken())
        return 1;
    // Hides the window on every way out; the guard above clears gBusy after it.
    struct Hide {
        common::ProgressState& p;
        ~Hide() { p.hide(); }
    } hide{env.progress};

    WindowObserver window(env.progress);
    model::ZT_GCLQD::BillWriteInput input;
    input.database = QDir::fromNativeSeparators(ADBName);
    input.packDir = QDir::fromNativeSeparators(ADcml);
    input.lotId = ABID;
    input.bmgysxh = ABMGYSXH;
    input.newId = env.newId;
    input.observer = &window;
    const BillWriteResult r = model::ZT_GCLQD::writeBidBillDocuments(input);
    // Taken over before the outcome is looked at, so that after a failure the caller still learns
    // which unit documents were written.
    AZYNames = r.unitFiles;
    if (r.written) {
        ABDName = r.sectionFile;
        return 0;
    }
    // The order of the tests matters: not written with an error text is a failure, not written
    // without one is a refusal.
    if (!r.error.isEmpty()) {
        LogInfo(QStringLiteral("tb_sctbwj: ") + ADBName + QStringLiteral(": ") + r.error);
        // Hidden before the prompt so the progress window does not stay up beside it; the Hide
        // object calls hide() once more on return.
        env.progress.hide();
        env.prompter.message(
            common::failureMessage(QString::fromUtf8(kWriteFailed), r.errorClass, common::failureReasonText(r.error)),
            kCaption, platform::Prompter::Icon::Error);
        return -1;
    }
    env.progress.hide();
    // A refusal other than NoNorm is reported as a bad section.
    env.prompter.message(QString::fromUtf8(r.refusal == BillWriteResult::Refusal::NoNorm ? kNoNorm : kBadSection),
                         kCaption, platform::Prompter::Icon::Information);
    return 1;
}

BillWriterFn billWriterFor(std::function<BidBillWriterEnv()> env)
{
    // env is called anew for each run, so the references it returns need to hold only for that
    // run. Section "S" with units "a.xml|b.xml|" gives "S|a.xml|b.xml|"; on a nonzero result the
    // text is empty and the unit names are dropped.
    return [env](const QString& database, const QString& area, const QString& lot, const QString& bmgysxh,
                 bool* ok) -> QString {
        QString section, units;
        const int result = tb_sctbwj(env(), database, area, lot, bmgysxh, section, units);
        if (ok)
            *ok = result == 0;
        return result == 0 ? section + QLatin1Char('|') + units : QString();
    };
}

} // namespace boq
