// Stands in for the updater in the update client's tests: writes
// "updater-started" into its working folder with the folder's path.
#include <QDir>
#include <QFile>

int main()
{
    QFile f(QDir::current().filePath(QStringLiteral("updater-started")));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QDir::currentPath().toUtf8());
    return 0;
}
