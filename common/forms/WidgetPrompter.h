#pragma once
// The prompter of the programs with windows: Qt message boxes and file
// dialogs over the program's own window, in front, with the wait windows
// down while they are up (WaitWindows.h). Without a widget application it
// falls back to the console prompter's text and cautious answers.

#include "platform/Prompter.h"

class WidgetPrompter : public platform::ConsolePrompter {
public:
    void message(const QString& text, const QString& caption, Icon icon) override;
    bool ask(const QString& text, const QString& caption) override;
    Answer askYesNoCancel(const QString& text, const QString& caption) override;
    QString chooseOpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseSaveFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& dir) override;
    bool askSecret(const QString& text, const QString& caption, QString* secret) override;

    // A filter of the programs' texts ("text|pat;pat|text|pat", or Qt's own
    // form) as Qt's dialog reads it: "text (pat pat);;text (pat)".
    static QString qtFilter(const QString& filter);

    // Where a dialog opens: the folder given, a file name given without one
    // in the folder chosen last, else the folder chosen last, else the
    // user's documents (never the program's own folder, the current one).
    QString startAt(const QString& dir) const;
    // The folder of the last choice (file or folder) of any dialog.
    const QString& lastFolder() const { return m_lastFolder; }

private:
    QString choose(const QString& caption, const QString& dir, const QString& filter, int accept, int mode, int options);
    QString m_lastFolder;
};
