// sealtool-run: a seal tool's form as the program builds it, offscreen,
// with a scripted prompter, so PDFs and tokens can be tried by hand.
//
//   sealtool-run sennick|tavrel|gossamy [--token DIR] [--pin PIN]
//                [--settings FILE] [--choose N] [--seal PAGE:X:Y]... [--press save|scan|ok|err]...
//                -- [tool arguments]
//
// Without --token the keys are those the settings file registers (the
// user's own with --settings ~/.config/tender-suite/registry.ini). Where
// several are registered the seal's key is chosen in the program's own key
// list: entry N (from 0; -1 its 取消) for the seals that follow a --choose.
// The tender's supplier comes from the environment, as from Orlinde.
//
// Prints the form's fields, label, mode, the control's calls, the key lists
// shown, the messages shown and whether the form closed.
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
        std::fputs("usage: sealtool-run sennick|tavrel|gossamy [--token DIR] [--pin PIN] [--settings FILE]\n"
                   "                    [--choose N] [--seal PAGE:X:Y]... [--press save|scan|ok|err]... -- [arguments]\n",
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
    QList<std::pair<QString, QString>> steps;   // --choose, --seal and --press in their order
    QStringList toolArgs;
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
        else if (opt == QLatin1String("--seal") || opt == QLatin1String("--press") || opt == QLatin1String("--choose"))
            steps.append({opt, value});
        else
            return usage();
    }
    QTemporaryDir scratch;
    if (settings.isEmpty())
        settings = scratch.filePath(QStringLiteral("registry.ini"));
    suite::test::SealToolHarness harness(settings, token);
    harness.start(tool, toolArgs);
    for (const auto& [opt, value] : steps) {
        if (opt == QLatin1String("--choose")) {
            harness.chooseKey = value.toInt();
        } else if (opt == QLatin1String("--seal")) {
            const QStringList p = value.split(QLatin1Char(':'));
            if (p.size() != 3)
                return usage();
            const bool placed = harness.placeSeal(p[0].toInt(), p[1].toDouble(), p[2].toDouble(), pin);
            std::printf("seal %s: %s\n", qPrintable(value), placed ? "placed" : "not placed");
        } else if (!harness.press(value)) {
            std::printf("press %s: not available\n", qPrintable(value));
        }
    }
    std::fputs(harness.describe().toUtf8().constData(), stdout);
    return 0;
}
