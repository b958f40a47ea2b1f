/*
 * Reads the section, its projects and their units into plain nodes, with an outer query over
 * projects and an inner one rerun for each project. The nodes are collected in a local list and
 * moved into the result at the very end, so an error midway cannot leave half a tree.
 */
#include "boq/pricedbill/BidDataTree.h"

#include "common/log4me.h"
#include "common/sqlite/Connection.h"
#include "common/sqlite/ProjectSchema.h"

#include <exception>

namespace boq {

BidTree readBidTree(sqlite::Connection& db)
{
    BidTree tree;
    if (!db.isOpen()) {
        tree.message = QString::fromUtf8(kNotConnected);
        return tree;
    }
    try {
        std::vector<BidTreeNode> sections;
        {
            sqlite::Statement st = db.prepare(QStringLiteral("SELECT ID, BDMC FROM BDXX"));
            while (st.step())
                sections.push_back({st.text(1), st.text(0), BidTreeNode::Section, {}});
        }
        // No section and several sections are refused alike; the result keeps its initial
        // NotReady.
        if (sections.size() != 1) {
            tree.message = QString::fromUtf8(kNotOneSection);
            return tree;
        }
        // The reference stays valid because nothing is added to sections after this point.
        BidTreeNode& root = sections.front();
        // XH holds number texts: "2" before "10".
        sqlite::Statement projects = db.prepare(QStringLiteral("SELECT XMID, XMMC FROM XMXX ORDER BY ")
                                                + sqlite::codeOrder(QStringLiteral("XH")));
        sqlite::Statement units = db.prepare(QStringLiteral("SELECT ZYID, ZYMC FROM ZYXX WHERE XMID = ? ORDER BY ")
                                             + sqlite::codeOrder(QStringLiteral("XH")));
        while (projects.step()) {
            BidTreeNode project{projects.text(1), projects.text(0), BidTreeNode::SingleProject, {}};
            // The statement is prepared once and reused; SQLite rejects a new binding on a
            // statement that has been stepped and not reset.
            units.reset();
            units.bind(1, projects.value(0));
            while (units.step())
                project.children.push_back({units.text(1), units.text(0), BidTreeNode::UnitProject, {}});
            root.children.push_back(std::move(project));
        }
        units.reset();
        tree.roots = std::move(sections);
        tree.result = BidTree::Built;
    } catch (const std::exception& e) {
        // The cause goes to the log, while the user gets the fixed text.
        LogInfo(QStringLiteral("bid tree: ") + QString::fromUtf8(e.what()));
        tree.roots.clear();
        tree.result = BidTree::Failed;
        tree.message = QString::fromUtf8(kTreeFailed);
    }
    return tree;
}

} // namespace boq
