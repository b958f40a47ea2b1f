#pragma once
// A program folder for one test: the staged pages and plugs linked in, the
// rest (client code file, ZAVSet.ini) private to the test.

#include "tests/support/FakeOffice.h"
#include "tests/support/TestSupport.h"

#include "platform/Paths.h"
#include "platform/Prompter.h"
#include "common/forms/frmWait.h"
#include "content/ContentWorkbench.h"

#include <QStackedWidget>
#include <QVBoxLayout>
#include <QTreeWidget>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace shelltest {

// The main window makes its program folder the current one, as the
// program does; the folder goes with the test, so the earlier current
// folder comes back with it.
class ProgramFolder {
public:
    ProgramFolder() : m_oldCurrent(QDir::currentPath())
    {
        const QString stage = suite::test::stageDir();
        for (const char* sub : {"res", "plugs"})
            QFile::link(stage + QLatin1Char('/') + QLatin1String(sub), m_dir.file(QLatin1String(sub)));
        platform::setProgramDir(m_dir.path());
    }
    ~ProgramFolder()
    {
        platform::setProgramDir({});
        QDir::setCurrent(m_oldCurrent);
    }
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return m_dir.file(name); }

private:
    QString m_oldCurrent;
    suite::test::ScratchDir m_dir;
};

// What a main-window test runs in: a scripted prompter and the wait window
// (handed to each window the test makes, as the form table does); both
// undone at the end.
class WindowScope {
public:
    WindowScope()
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
        wait = new TfrmWait;
    }
    ~WindowScope()
    {
        delete wait;
        platform::Prompter::setInstance(nullptr);
    }
    // Gives the main window the scope's wait window.
    template <typename Main>
    Main* hand(Main* main)
    {
        main->forms().frmWait = wait;
        return main;
    }
    platform::ScriptedPrompter* prompter = nullptr;
    TfrmWait* wait = nullptr;
};

using suite::test::writeFakeOffice;

// Body of a stand-in that converts once `release` exists: the probe stays
// running until the test lets it go.
inline QByteArray convertWhenReleased(const QString& release)
{
    return "while [ ! -e '" + QFile::encodeName(release) + "' ]; do sleep 0.05; done\n"
           "f=${last##*/}; printf '%%PDF-1.4 stand-in' > \"$out/${f%.*}.pdf\"; exit 0";
}

} // namespace shelltest

// A workbench with its trees and pages only, for the main window's side.
class TTreeOnlyWorkbench : public TContentWorkbench {
public:
    TTreeOnlyWorkbench()
    {
        m_tv1 = new QTreeWidget(this);
        m_tv1->setObjectName(QStringLiteral("tv1"));
        m_tv2 = new QTreeWidget(this);
        m_tv2->setObjectName(QStringLiteral("tv2"));
        m_pages = new QStackedWidget(this);
        m_waiting = new QWidget;
        m_pages->addWidget(m_waiting);
        m_bill = new QWidget;
        new QVBoxLayout(m_bill);
        m_pages->addWidget(m_bill);
    }
    QTreeWidget* tv1() const override { return m_tv1; }
    QTreeWidget* tv2() const override { return m_tv2; }
    QStackedWidget* pcContent() const override { return m_pages; }
    QWidget* tsWaiting() const override { return m_waiting; }
    QWidget* tp_xls_qd() const override { return m_bill; }
    void attach(opensave::OpenBidState*, const QString&, const ScreenScale*, TContentWorkbenchHost*) override {}
    void buildTrees() override {}
    void tv2Change(QTreeWidgetItem*) override {}

private:
    QTreeWidget* m_tv1;
    QTreeWidget* m_tv2;
    QStackedWidget* m_pages;
    QWidget* m_waiting;
    QWidget* m_bill;
};
