#pragma once
// The forms and data modules of Orlinde, created once at start-up in a fixed
// order (the main window first, the bill-of-quantities workbook last) and
// destroyed at the end in reverse order, so the main window goes last.

#include "bid/FormRegistry.h"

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

    // Creates every form in order into its global instance.
    void createAll();
    // Destroys them, the last created first, and clears the globals.
    void destroyAll();

    QStringList createdClassNames() const;

private:
    struct Entry {
        QString className;
        QPointer<QObject> object;
        std::function<void()> clear;
    };
    std::vector<Entry> m_entries;
};
