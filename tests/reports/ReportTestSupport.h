#pragma once
// What the report tests share: the layouts in the source tree, a scripted
// prompter, and the outside tools' view of a PDF.

#include "docgen/reports/ReportRenderer.h"
#include "docgen/reports/ReportWindow.h"
#include "platform/Prompter.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>

#include <memory>

// Readable failures of QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace reportstest {

inline QString layoutDir() { return QStringLiteral(REPORTS_LAYOUT_DIR); }

class ReportTest : public ::testing::Test {
protected:
    suite::test::ScratchDir scratch;
    platform::ScriptedPrompter* prompter = nullptr;

    void SetUp() override
    {
        auto p = std::make_unique<platform::ScriptedPrompter>();
        prompter = p.get();
        platform::Prompter::setInstance(std::move(p));
    }
    void TearDown() override { platform::Prompter::setInstance(nullptr); }
    QString file(const QString& name) const { return scratch.file(name); }
};

struct PdfFacts {
    int pages = -1;
    QString pageSize;   // "595.276 x 841.89 pts (A4)"
    QString text;       // pdftotext -layout
    QString raw;        // pdftotext -raw: drawing order, so a wrapped cell reads whole
    QString fonts;      // pdffonts
    bool qpdfClean = false;
};

inline PdfFacts factsOf(const QString& pdf)
{
    using suite::test::runTool;
    PdfFacts f;
    const auto info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QString infoText = QString::fromUtf8(info.out);
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    static const QRegularExpression size(QStringLiteral("Page size:\\s+(.*)"));
    if (const auto m = pages.match(infoText); m.hasMatch())
        f.pages = m.captured(1).toInt();
    if (const auto m = size.match(infoText); m.hasMatch())
        f.pageSize = m.captured(1).trimmed();
    f.text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
    f.raw = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).out);
    f.fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {pdf}).out);
    const auto check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    f.qpdfClean = check.exitCode == 0 && !check.out.contains("WARNING");
    return f;
}

// The text of one page (1-based).
inline QString pageText(const QString& pdf, int page)
{
    return QString::fromUtf8(suite::test::runTool(QStringLiteral("pdftotext"),
                                                  {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                   QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")})
                                 .out);
}

// Blanks dropped, so a caption found across the drawn spacing.
inline QString squeezed(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

inline bool hasRadicals(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            return true;
    return false;
}

// Each needle in order in the haystack (blanks ignored); the first missing, or empty.
inline std::string missingInOrder(const QString& haystack, const QStringList& needles)
{
    const QString h = squeezed(haystack);
    qsizetype at = 0;
    for (const QString& n : needles) {
        const qsizetype i = h.indexOf(squeezed(n), at);
        if (i < 0)
            return n.toStdString();
        at = i + squeezed(n).size();
    }
    return {};
}

} // namespace reportstest
