#pragma once
// A scripted prompter that also records what each file dialog was given.

#include "platform/Prompter.h"

#include <QStringList>

namespace contenttest {

class DialogPrompter : public platform::ScriptedPrompter {
public:
    QStringList proposals, filters;
    QString chooseOpenFile(const QString& caption, const QString& dir, const QString& filter) override
    {
        proposals << dir;
        filters << filter;
        return ScriptedPrompter::chooseOpenFile(caption, dir, filter);
    }
    QString chooseSaveFile(const QString& caption, const QString& dir, const QString& filter) override
    {
        proposals << dir;
        filters << filter;
        return ScriptedPrompter::chooseSaveFile(caption, dir, filter);
    }
    // The messages and questions shown, dialogs left out.
    QStringList said() const
    {
        QStringList out;
        for (const auto& s : shown())
            if (s.kind == "message" || s.kind == "ask")
                out << s.text;
        return out;
    }
};

} // namespace contenttest
