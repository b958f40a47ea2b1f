#pragma once
// What a file the bidder chooses for an upload must be: one of the kinds the
// tender allows (the dialog's filter lists them, but a typed name passes
// it), and a picture in fact where its name says picture. Every upload of
// the workbench asks before it copies anything.

#include <QString>
#include <QStringList>

namespace content {

// The extensions (lower case, without dot) of a file filter
// "label(*.a;*.b)|*.a;*.b" or "label|*.a;*.b"; none for "*.*".
QStringList filterExtensions(const QString& filter);

// The tender's list "pdf|jpg" as extensions; empty when it lists none.
QStringList allowedExtensions(const QString& list);

// Why the file is refused (the message to show), or empty when it may be
// uploaded: its extension is not one of `allowed` (empty allows any), or
// it is not a picture although a picture is expected or its extension
// names one.
QString uploadRefusal(const QString& file, const QStringList& allowed, bool pictureExpected = false);

} // namespace content
