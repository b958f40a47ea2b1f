#pragma once
// The forms and data modules of Orlinde, created once at start-up in a fixed
// order (the main window first, the bill-of-quantities workbook last) and
// destroyed at the end in reverse order, so the main window goes last.

#include "bid/FormRegistry.h"
#include "shell/OrlindeForms.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>


class TFormTable {
public:
    TFormTable() = default;
    ~TFormTable();
    TFormTable(const TFormTable&) = delete;
    TFormTable& operator=(const TFormTable&) = delete;

    // The class names in creation order.
    static QStringList classNames();

    // Creates every form in order and hands the main window the forms
    // others use.
    void createAll();
    // Destroys them, the last created first.
    void destroyAll();

    // The forms made, in creation order; a place no form of this program
    // fills is not among them.
    QStringList createdClassNames() const;
    // The places left empty, in creation order.
    QStringList emptyClassNames() const;
    const TOrlindeForms& forms() const { return m_forms; }

private:
    struct Entry {
        QString className;
        QPointer<QObject> object;
        std::function<void()> clear;
        bool made = false;
    };
    std::vector<Entry> m_entries;
    TOrlindeForms m_forms;
};
