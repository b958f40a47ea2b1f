#pragma once
// Small tender projects for the workbench's tests, written as XML text.

#include "model/BIDDATA.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

// Failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace contenttest {

// A test whose messages and questions go to a scripted prompter, removed
// after the test.
class PromptedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    platform::ScriptedPrompter* prompter = nullptr;
};

// What xmllint's --xpath prints for the expression on the file, trimmed.
inline QString xpath(const QString& file, const QString& expression)
{
    return QString::fromUtf8(suite::test::runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}).out).trimmed();
}

// The project written to saved.xml in dir, and the POSTDATA of one content as
// xmllint prints it, without the blanks between elements.
inline QString writtenPostData(const model::BIDDATA::IXMLPROJECT& project, const suite::test::ScratchDir& dir,
                               const QString& contentId)
{
    const QString file = dir.file(QStringLiteral("saved.xml"));
    suite::test::writeFile(file, project->ownerDocument()->xml().toUtf8());
    return xpath(file, QStringLiteral("//CONTENT[ID='%1']/POSTDATA").arg(contentId))
        .replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"));
}

inline model::BIDDATA::IXMLPROJECT loadProject(const suite::test::ScratchDir& dir, const QString& body)
{
    const QString file = dir.file(QStringLiteral("project.xml"));
    suite::test::writeFile(file, (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROJECT><ID>P1</ID>") + body
                                  + QStringLiteral("</PROJECT>"))
                                     .toUtf8());
    return model::BIDDATA::LoadPROJECT(file);
}

// <PACKAGE> with its id, name and choice.
inline QString package(const QString& id, const QString& name, bool chosen)
{
    return QStringLiteral("<PACKAGE><ID>%1</ID><BMC>%2</BMC><SFXY>%3</SFXY></PACKAGE>").arg(id, name, chosen ? QStringLiteral("1") : QStringLiteral("0"));
}

// <DIRECTORY>; sybds are the subpackage ids, contents the CONTENT elements.
inline QString directory(const QString& id, const QString& fbh, const QString& name, const QString& mbtg,
                         const QStringList& sybds = {}, const QString& contents = {}, const QString& sfab = {})
{
    QString list;
    for (const QString& s : sybds)
        list += QStringLiteral("<BID>%1</BID>").arg(s);
    return QStringLiteral("<DIRECTORY><ID>%1</ID><FBH>%2</FBH><ZLMC>%3</ZLMC><MBTG>%4</MBTG><SFAB>%5</SFAB>"
                          "<SYBDS>%6</SYBDS><CONTENTS>%7</CONTENTS></DIRECTORY>")
        .arg(id, fbh, name, mbtg, sfab, list, contents);
}

inline QString contentXml(const QString& id, const QString& kind, const QString& inner = {})
{
    return QStringLiteral("<CONTENT><ID>%1</ID><NRLB>%2</NRLB>%3</CONTENT>").arg(id, kind, inner);
}

// The tree as text: two blanks per level, "[+]" / "[-]" for an expanded /
// collapsed node with children.
inline void dumpNode(QTreeWidgetItem* n, int depth, QString& out)
{
    out += QString(depth * 2, QLatin1Char(' ')) + n->text(0);
    if (n->childCount() > 0)
        out += n->isExpanded() ? QStringLiteral(" [+]") : QStringLiteral(" [-]");
    out += QLatin1Char('\n');
    for (int i = 0; i < n->childCount(); ++i)
        dumpNode(n->child(i), depth + 1, out);
}

inline QString dump(QTreeWidget& tv)
{
    QString out;
    for (int i = 0; i < tv.topLevelItemCount(); ++i)
        dumpNode(tv.topLevelItem(i), 0, out);
    return out;
}

} // namespace contenttest
