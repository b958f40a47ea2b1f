#pragma once
// Answers a file dialog as a user who types the path does: the name box
// takes it and the dialog is accepted. (selectFile alone depends on the
// dialog's folder having been read already.)

#include <QFileDialog>
#include <QLineEdit>

inline void answerFileDialog(QFileDialog* dialog, const QString& path)
{
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
}
