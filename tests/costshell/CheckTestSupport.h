#pragma once
// What the check tests share: a project database made from the template and
// a fixture of tests/fixtures/checks, and the workbench window on it with
// its result view, counted when shown.

#include "WorkbenchTestSupport.h"
#include "common/forms/UnitJYJG.h"
#include "common/sqlite/Connection.h"
#include "cost/shell/TDM.h"
#include "cost/shell/Unit_Kzj.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <QEvent>
#include <QFile>

namespace costtest {

// A fresh template with the fixture's rows (none given: one section, single
// and unit project with nothing to find), and a stale finding of an earlier
// check that every check must remove.
inline QString checkProject(const suite::test::ScratchDir& dir, const QString& fixture = {})
{
    const QString path = dir.file((fixture.isEmpty() ? QStringLiteral("clean") : fixture) + QStringLiteral(".sdb"));
    QFile::remove(path);
    dbfixture::ProjectFixture::createTemplate(path);
    sqlite::Connection db(path);
    if (fixture.isEmpty())
        db.executeScript(QStringLiteral(
            "INSERT INTO ZT_BDXX (ID, WJLX) VALUES (1, 2); INSERT INTO ZT_XMXX (XMID, XMMC) VALUES (1, '教学楼');"
            "INSERT INTO ZT_ZYXX (ZYID, XMID, ZYMC) VALUES (1, 1, '建筑工程');"));
    else
        db.executeScript(QString::fromUtf8(
            suite::test::readFile(suite::test::fixturePath(QStringLiteral("checks/%1.sql").arg(fixture)))));
    db.execute(QStringLiteral("insert into JYJG (LX, CWLB) values ('上次检查的结果', 1)"));
    return path;
}

// The workbench of an edition in a work mode on a database (none: not
// connected), its tree built so the check actions are enabled, and its
// result view.
class CheckWorkbench {
public:
    explicit CheckWorkbench(const QString& database, bool tender = false, int mode = 4)
        : w(tender ? cost::zentrowEdition() : cost::quarvelEdition())
    {
        w.FormCreate({});
        w.G.gWorkMode = tender ? 1 : mode;
        if (!database.isEmpty()) {
            w.dataModule().conSDB.open(database);
            w.setTreeNODE();
        }
        w.UpdateActions();
        view.installEventFilter(&counter);
        w.frm_JYJG = &view;
    }
    ~CheckWorkbench() { w.dataModule().conSDB.close(); }

    // How often the result view was shown.
    int viewShown() const { return counter.shown; }

    struct ShowCounter : QObject {
        int shown = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++shown;
            return false;
        }
    } counter;
    WorkbenchEnvironment env;
    cost::Tfrm_ztKzj w;
    Tfrm_JYJG view;
};

} // namespace costtest
