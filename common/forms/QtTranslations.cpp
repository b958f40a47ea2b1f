#include "common/forms/QtTranslations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// The kinds of file Qt's file model names without a catalogue entry in
// Chinese ("Folder" of the file dialogs' type column and the like).
class FileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const QByteArray c(context);
        if (c != "QAbstractFileIconProvider" && c != "QFileSystemModel" && c != "QFileDialog")
            return {};
        static const QHash<QByteArray, QString> texts = {
            {"Folder", QStringLiteral("文件夹")}, {"Drive", QStringLiteral("驱动器")},
            {"File", QStringLiteral("文件")}, {"%1 File", QStringLiteral("%1 文件")},
            {"File Folder", QStringLiteral("文件夹")}, {"Alias", QStringLiteral("别名")},
            {"Shortcut", QStringLiteral("快捷方式")}, {"Unknown", QStringLiteral("未知")}};
        return texts.value(QByteArray(sourceText));
    }
};

} // namespace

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
    // Searched first: installed last.
    QCoreApplication::installTranslator(new FileKindTexts(owner));
    return loaded;
}
