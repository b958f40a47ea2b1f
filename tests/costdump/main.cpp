// costdump <file>: prints what the workbench reads from an interface or
// exchange file, chosen by the file's extension. Test-only.

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int dumpInterfaceFile(const QString& path, QTextStream& out);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc != 2) {
        QTextStream(stderr) << "usage: costdump <file.YDBX>\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == QLatin1String("YDBX"))
        return dumpInterfaceFile(path, out);
    QTextStream(stderr) << "costdump: unknown file kind: " << path << '\n';
    return 2;
}
