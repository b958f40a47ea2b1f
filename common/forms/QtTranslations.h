#pragma once
// Qt's own texts (standard buttons, file dialogs, web views) in Simplified
// Chinese for every program with windows.

class QObject;

// Makes Simplified Chinese (China) the default locale and loads the
// catalogues into the application; the translators are children
// of `owner` and leave with it. The number of catalogues loaded (0 when
// Qt's translations are not installed).
int InstallQtTranslations(QObject* owner);
