#include "common/forms/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int InstallQtTranslations(QObject* owner)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // The file dialogs' kinds of file (MIME descriptions) and dates follow
    // the default locale, not only the catalogues.
    QLocale::setDefault(chinese);
    int loaded = 0;
    for (const char* catalogue : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(owner);
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), dir)
            && QCoreApplication::installTranslator(translator)) {
            ++loaded;
        } else {
            delete translator;
        }
    }
    return loaded;
}
