// The program globals the common routines read; a program defines them.
#include <QString>

QString gWorkDir;
QString gTempDir;
