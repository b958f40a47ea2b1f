#pragma once
// Fixtures of the open and save tests: the sample package (made by the
// sample generator), raw zip archives with chosen entries (tests/zip), and
// a run of the open road with a scripted prompter.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/Prompter.h"
#include "bid/OpenBidState.h"
#include "model/ProductTables.h"
#include "bid/TenderOpen.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/RawZip.h"

#include <gtest/gtest.h>

namespace opensave::test {

// Runs the sample generator: the package at egp, its folder at folder.
bool makeSample(const QString& egp, const QString& folder, int resourcesMb = 0);

using suite::test::RawEntry;
using suite::test::writeRawZip;

// Zips every file of the folder (names relative to it, sorted).
bool zipFolder(const QString& folder, const QString& egp);

// Records what the road asked of the windows.
struct RecordingHooks : OpenBidHooks {
    int closed = 0;
    QStringList pages;
    QStringList smart;
    void closeMainWindow() override { ++closed; }
    void showPage(const QString& name) override { pages << name; }
    void smartMessage(const QString& text) override { smart << text; }
};

struct OpenRun {
    OpenBidState state;
    platform::ScriptedPrompter prompter;
    RecordingHooks hooks;
    model::ProductTables tables;
    OpenOptions options;
    OpenOutcome outcome = OpenOutcome::NothingDone;

    explicit OpenRun(const QString& workRoot);
    // Opens the package through the file chooser; answers are queued first.
    OpenOutcome open(const QString& package);
    QStringList messages() const { return prompter.messages(); }
};

// Every regular file and link below dir, relative, sorted.
QStringList listTree(const QString& dir);

// The sample package in a scratch folder (pkg, its source folder, the .bak
// beside it) and a work root of the test's own.
class SamplePackageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    suite::test::ScratchDir scratch;
    QString pkg, folder, workRoot, bak;
};

} // namespace opensave::test
