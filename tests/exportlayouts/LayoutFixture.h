#pragma once
// A small open bid with two lots and three part kinds, the part PDFs of a
// generation for each layout, and hooks that record what the roads show.
// Encryption goes through the real component (USB-key route on the
// software token made at test time).

#include "tests/export/EncFixtures.h"

#include "bid/OpenBidState.h"
#include "docgen/pdf/BidPdfOutputs.h"
#include "export/layouts/ExportRoads.h"
#include "platform/Prompter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace layouttest {

struct Tender {
    QString DBDCLX = QStringLiteral("1");
    QString HASKEY = QStringLiteral("0");
    QString JMLX = QStringLiteral("7");
    QString PSLB = QStringLiteral("1");
    QString SFQZ = QStringLiteral("0");
    QString TbwjPdfScfs;
    QString FBKB;
    QString XMMC = QStringLiteral("城区道路改造工程");
    QString lot1 = QStringLiteral("一标段");
    QString lot2 = QStringLiteral("二标段");
};

class TestHooks : public exportroads::IExportHooks {
public:
    QStringList statuses, successes, calls;
    bool encFails = false;
    bool verifyFails = false;
    bool checkFinds = false;
    std::function<void()> onSave;
    QString workDir;   // the component's folder
    // The bid whose tender the component serves: its supplier-key kind
    // chooses the provider, as the road's own component does.
    const opensave::OpenBidState* openBid = nullptr;

    void status(const QString& text) override { statuses << text; }
    void showExportSuccess(const QString& info, const QString& printable, bool modal) override
    {
        successes << info + "|" + printable + "|" + (modal ? "modal" : "modeless");
    }
    QString keyPassword = enctest::kPin;
    bool askKeyPassword(QString* password) override
    {
        calls << "password";
        *password = keyPassword;
        return !keyPassword.isEmpty();
    }
    void showCompletePage() override { calls << "complete"; }
    bool checkBidData() override { return checkFinds; }
    void showCheckResults() override { calls << "check-results"; }
    void saveBid() override
    {
        calls << "save";
        if (onSave)
            onSave();
    }
    void createEncryption(bool init) override { calls << QString("create:%1").arg(init); }
    void releaseEncryption(bool uninit) override { calls << QString("release:%1").arg(uninit); }
    bool encPack(const QString& fname, const QString& encfname, const QString& bakdir, const QString& Abid,
                 const QString& ADuanID, const QString& Adbdclx) override;
    int seal(const QString& in, const QString& out, int total, int current) override;
    void createPdfByDir(const QString& folder) override;
    bool verify(const QString& file, QString& message, const opensave::OpenBidState& bid) override
    {
        calls << "verify";
        if (verifyFails) {
            message = QStringLiteral("文件校验出错，投标文件不完整！");
            return false;
        }
        return IExportHooks::verify(file, message, bid);
    }
};

// The bid, its generation and one run over it.
struct Bid {
    suite::test::ScratchDir root;
    QString work, out;
    Tender tender;
    opensave::OpenBidState bid;
    docgen::pdf::BidPdfOutputs pdfs;
    platform::ScriptedPrompter prompter;
    TestHooks hooks;

    explicit Bid(const Tender& t);
    // The parts of the last generation for the tender's layout; name ->
    // part text; the PDFs written into pdfoutput with their digests.
    void generate(const std::vector<std::pair<QString, QString>>& parts);
    void generateForLayout();
    exportroads::ExportRun run();
    // Files below out, relative, sorted.
    QStringList tree() const;
    QStringList shown() const;
};

// The default parts of a layout value.
std::vector<std::pair<QString, QString>> layoutParts(const QString& DBDCLX);

} // namespace layouttest
