// Driver of bench/bench_html:
//   html-print-run make DIR N   writes N page files (text, grid, pictures)
//                               and their pictures into DIR
//   html-print-run print DIR    prints every page file of DIR through one
//                               HTML printer (one run, one hidden page)
#include "docgen/html/HtmlPrinter.h"
#include "docgen/pdf/RunTempScope.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

#include <cstdio>

namespace {

// Builds one page's HTML from its index alone, so a given number always yields the same text,
// table and picture reference.
QString page(int i)
{
    QString body = QStringLiteral("<h2>第%1页 投标文件正文</h2>").arg(i);
    for (int p = 0; p < 6; ++p)
        body += QStringLiteral("<p>本公司承诺按照招标文件的要求提供合格的货物和服务，方文字样 %1-%2。</p>").arg(i).arg(p);
    body += QStringLiteral("<table border=1 cellspacing=0 width=100%>");
    for (int r = 0; r < 12; ++r) {
        body += QStringLiteral("<tr>");
        for (int c = 0; c < 6; ++c)
            body += QStringLiteral("<td>项目%1.%2</td>").arg(r).arg(c);
        body += QStringLiteral("</tr>");
    }
    // Cycles through the five pictures that make writes: page 7 shows pic2.png. The modulus must
    // match the number of pictures made there.
    body += QStringLiteral("</table><p><img src=\"pic%1.png\" style=\"max-width:780px\"></p>").arg(i % 5);
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + body + QStringLiteral("</body></html>");
}

} // namespace

int main(int argc, char** argv)
{
    // Must happen before the application object exists, since Qt picks its platform plugin then. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt honours this attribute only if it is set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("make")) {
        const QDir dir(args[2]);
        for (int k = 0; k < 5; ++k) {
            QImage img(600, 300, QImage::Format_RGB32);
            // Hues 0, 60, 120, 180 and 240 give each picture a different colour.
            img.fill(QColor::fromHsv(k * 60, 200, 220));
            img.save(dir.filePath(QStringLiteral("pic%1.png").arg(k)));
        }
        for (int i = 0; i < args[3].toInt(); ++i) {
            // Padding to three digits makes name order equal page order up to page999: page010
            // sorts after page009.
            QFile f(dir.filePath(QStringLiteral("page%1.html").arg(i, 3, 10, QLatin1Char('0'))));
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            f.write(page(i).toUtf8());
        }
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("print")) {
        const QDir dir(args[2]);
        // Declared before the printer, which is given its path, so the scope is destroyed after
        // the printer.
        docgen::pdf::RunTempScope run;
        docgen::html::HtmlPrinter printer(dir.absolutePath(), run.path());
        for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                return 1;
            // Pictures are named relative to the page files' folder.
            QString html = QString::fromUtf8(f.readAll());
            html.replace(QStringLiteral("src=\"pic"), QStringLiteral("src=\"") + QUrl::fromLocalFile(dir.absolutePath()).toString() + QStringLiteral("/pic"));
            printer.PrintPage(html, docgen::html::StandardLayout(), false);
        }
        std::printf("%lld pages printed\n", static_cast<long long>(printer.files().size()));
        // PrintPage's outcome is not looked at in the loop, so success is judged here: the printer
        // must hold as many files as the folder has pages.
        return printer.files().size() == dir.entryList({QStringLiteral("*.html")}).size() ? 0 : 1;
    }
    std::fprintf(stderr, "usage: html-print-run make DIR N | print DIR\n");
    return 2;
}
