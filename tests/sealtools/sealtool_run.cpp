// sealtool-run: a seal tool's form as the program builds it, offscreen,
// with a scripted prompter, so PDFs and tokens can be tried by hand.
//
//   sealtool-run sennick|tavrel|gossamy --token DIR [--pin PIN]
//                [--settings FILE] [--seal PAGE:X:Y]... [--press save|scan|ok|err]...
//                -- [tool arguments]
//
// Prints the form's fields, label, mode, the control's calls, the messages
// shown and whether the form closed.
#include "tests/sealtools/SealToolHarness.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList rest = QCoreApplication::arguments().mid(1);
    auto usage = [] {
        std::fputs("usage: sealtool-run sennick|tavrel|gossamy --token DIR [--pin PIN] [--settings FILE]\n"
                   "                    [--seal PAGE:X:Y]... [--press save|scan|ok|err]... -- [arguments]\n",
                   stderr);
        return 2;
    };
    bool ok = false;
    if (rest.isEmpty())
        return usage();
    const seal::SealTool tool = suite::test::sealToolByName(rest.takeFirst(), &ok);
    if (!ok)
        return usage();
    QString token, pin, settings;
    QStringList seals, presses, toolArgs;
    while (!rest.isEmpty()) {
        const QString opt = rest.takeFirst();
        if (opt == QLatin1String("--")) {
            toolArgs = rest;
            break;
        }
        if (rest.isEmpty())
            return usage();
        const QString value = rest.takeFirst();
        if (opt == QLatin1String("--token"))
            token = value;
        else if (opt == QLatin1String("--pin"))
            pin = value;
        else if (opt == QLatin1String("--settings"))
            settings = value;
        else if (opt == QLatin1String("--seal"))
            seals << value;
        else if (opt == QLatin1String("--press"))
            presses << value;
        else
            return usage();
    }
    QTemporaryDir scratch;
    if (settings.isEmpty())
        settings = scratch.filePath(QStringLiteral("registry.ini"));
    suite::test::SealToolHarness harness(settings, token);
    harness.start(tool, toolArgs);
    for (const QString& spot : seals) {
        const QStringList p = spot.split(QLatin1Char(':'));
        if (p.size() != 3)
            return usage();
        const bool placed = harness.placeSeal(p[0].toInt(), p[1].toDouble(), p[2].toDouble(), pin);
        std::printf("seal %s: %s\n", qPrintable(spot), placed ? "placed" : "not placed");
    }
    for (const QString& b : presses)
        if (!harness.press(b))
            std::printf("press %s: not available\n", qPrintable(b));
    std::fputs(harness.describe().toUtf8().constData(), stdout);
    return 0;
}
