#pragma once
// State of the Office document shown in the content workbench, and the
// mapping between work-folder references ("resources/tb/x.doc") and files.
// The content workbench owns the one instance; its content pages set the
// document fields.

#include "model/XmlBinding.h"

#include <QString>

class TvelOffice {
public:
    void SetWorkDir(const QString& folder);
    // The work folder with a trailing "/".
    QString GetWorkDir() const;
    QString getRealPath(const QString& reference) const;
    // A file below the work folder back to its reference with "/".
    QString getUrlPath(const QString& filePath) const;
    // Reference of a new GUID-named file beside the referenced one; copies the
    // file there when `copy` is set (a failed copy is not reported).
    QString CloneFile(const QString& reference, bool copy) const;
    // Holds nothing that needs freeing: the save dialog belongs to the form.
    void Free();

    QString docfile;     // the document file now shown
    QString packageid;   // the subpackage of that content
    QString qdpzwj;      // the bill configuration file of that content
    // The content, lot and directory the shown document belongs to.
    xmlbind::IXMLNode icontent;
    xmlbind::IXMLNode ixmlpkg;
    xmlbind::IXMLNode ixmldir;

private:
    QString FWorkDir;
};
