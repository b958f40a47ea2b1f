// The scoring-link check before an export: its counting, its lenience on
// read errors and members found by their exact names.

#include "ExportFixture.h"

#include "export/ScoringLinkCheck.h"

#include <gtest/gtest.h>

using namespace exportpagetest;

namespace {

// Runs exportpack::CheckPSXGL over a table of small bids and compares both its return value and
// its message. Each case builds a fresh bid, registers the items file as kind 60 and the link
// files as kind 61, and writes only files whose content is not empty, so an entry can exist
// without its file. items() builds the kind-60 content: the value of znpsjson is JSON text inside
// a JSON string, so its quotes carry an extra level of escaping.
QByteArray items(const QStringList& ids)
{
    QString list;
    for (const QString& id : ids)
        list += (list.isEmpty() ? "" : ",") + QStringLiteral("{\\\"psx_id\\\":\\\"%1\\\"}").arg(id);
    return QStringLiteral("[{\"znpsjson\":\"{\\\"pb_review_elementList\\\":[%1]}\"}]").arg(list).toUtf8();
}

struct Case {
    const char* name;
    QByteArray itemsFile;          // "" = no file (entry kept)
    bool itemsEntry;
    QList<QPair<QString, QByteArray>> links;   // BXH -> content ("" = file missing)
    // A result of 1 says that linking is incomplete, not how many items lack a link: two items and
    // one blank evidence value still give 1.
    int expected;
    // The question belongs to partial linking only, such as A1 linked and B2 not. With nothing
    // linked the result is 1 but the message stays empty.
    bool message;
};

} // namespace

TEST(ScoringLinkCheck, CountsLinkedItems)
{
    const QByteArray one = items({"A1"});
    const QByteArray two = items({"A1", "B2"});
    const QList<Case> cases = {
        {"no kind-60 entry", one, false, {{"L1", "{}"}}, 0, false},
        {"scoring-items file missing", "", true, {}, 0, false},
        {"items file no valid JSON", "[{", true, {{"L1", "{}"}}, 0, false},
        {"items top level an object", "{\"a\":1}", true, {{"L1", "{}"}}, 0, false},
        {"no link file at all", one, true, {}, 1, false},
        {"link entry whose file is missing", one, true, {{"L1", ""}}, 1, false},
        {"partial links", two, true, {{"L1", R"({"evidence_A1":"p1;p2"})"}}, 1, true},
        {"nothing linked: no message", two, true, {{"L1", R"({"evidence_A1":"  "})"}}, 1, false},
        {"linked in the second link file", two, true,
         {{"L1", R"({"evidence_A1":"1"})"}, {"L2", R"({"evidence_B2":"3"})"}}, 0, false},
        {"an id with dot and bracket", items({"a.b[0]"}), true, {{"L1", R"({"evidence_a.b[0]":"4"})"}}, 0, false},
        {"an item twice counts twice", items({"A1", "A1"}), true, {{"L1", R"({"evidence_A1":"1"})"}}, 0, false},
        {"duplicate BXH", two, true, {{"L1", "{}"}, {"L1", "{}"}}, 0, false},
        {"link file an array", two, true, {{"L1", "[]"}}, 0, false},
        {"link file no valid JSON counts as empty", one, true, {{"L1", "{"}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BidSpec spec;
        spec.scoring = false;
        Bid b(spec);
        if (c.itemsEntry)
            b.add("resources/items.json", 60);
        if (!c.itemsFile.isEmpty())
            b.put("resources/items.json", c.itemsFile);
        int n = 0;
        for (const auto& link : c.links) {
            // The running number keeps the file names apart when two links share a BXH, as in the
            // duplicate case.
            const QString name = "resources/tb/link" + QString::number(++n) + ".json";
            b.add(name, 61, link.first);
            if (!link.second.isEmpty())
                b.put(name, link.second);
        }
        QString message;
        EXPECT_EQ(exportpack::CheckPSXGL(b.fileList, b.work, message), c.expected);
        EXPECT_EQ(message, c.message ? QStringLiteral("评分自查表的内容关联不完整，是否继续导出文件？") : QString());
    }
}
