#pragma once
// What the PDF tests share: a scratch folder, a scripted prompter that
// records messages, and the outside checkers' answers.

#include "tests/pdf/PdfFixtures.h"
#include "tests/support/TestSupport.h"

#include "platform/Prompter.h"

#include <QRegularExpression>

#include <memory>

namespace suite::test {

class PdfTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    platform::ScriptedPrompter* prompter = nullptr;

    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    void TearDown() override { platform::Prompter::setInstance(nullptr); }

    QString file(const QString& name) const { return scratch.file(name); }
    QString make(const QString& name, int pages, const QString& marker = {})
    {
        const QString path = file(name);
        makeTextPdf(path, pages, marker.isEmpty() ? name.section('.', 0, 0) : marker);
        return path;
    }
    QStringList messages() const { return prompter->messages(); }
};

// `qpdf --show-npages`: the count, or -1 when qpdf cannot read the file.
inline int qpdfPages(const QString& path)
{
    const ToolResult r = runTool("qpdf", {"--show-npages", path});
    if (r.exitCode != 0 && r.exitCode != 3)
        return -1;
    return QString::fromUtf8(r.out).trimmed().toInt();
}

// Text of page k as pdftotext reads it, blanks collapsed.
inline QString pageText(const QString& path, int k, const QString& password = {})
{
    QStringList args{"-f", QString::number(k), "-l", QString::number(k)};
    if (!password.isEmpty())
        args << "-opw" << password;
    args << path << "-";
    const ToolResult r = runTool("pdftotext", args);
    return QString::fromUtf8(r.out).simplified();
}

inline QString encryptionOf(const QString& path)
{
    return QString::fromUtf8(runTool("qpdf", {"--show-encryption", path}).out);
}

} // namespace suite::test
