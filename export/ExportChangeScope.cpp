#include "export/ExportChangeScope.h"

#include "common/log4me.h"
#include "model/XmlFile.h"

#include <QRegularExpression>

namespace exportpack {

namespace {

// The project's text without empty leaves: a reader of the typed document
// that asks for an absent leaf gets it made empty, which is the same value.
QString projectText(const model::BIDDATA::IXMLPROJECT& project)
{
    static const QRegularExpression emptyLeaf(QStringLiteral("<[A-Za-z_][A-Za-z0-9_.-]*/>"));
    return project ? project->xml().remove(emptyLeaf) : QString();
}

} // namespace

void ExportChangeScope::begin(const model::Annex::IXMLANNEX& fileList, const model::BIDDATA::IXMLPROJECT& project,
                              bool contentChanged)
{
    m_fileList = fileList;
    m_project = project;
    m_manifest = fileList ? fileList->xml() : QString();
    m_projectText = projectText(project);
    m_changed = contentChanged;
    m_begun = true;
}

bool ExportChangeScope::settle(const QString& fileListXml) const
{
    if (!m_begun || !m_fileList)
        return true;
    if (m_fileList->xml() != m_manifest || projectText(m_project) != m_projectText)
        return true;
    if (m_changed)
        return true;
    QString error;
    if (!fileListXml.isEmpty()
        && !xmlbind::saveXmlText(m_fileList->xml(), fileListXml, xmlbind::FileForm::readable(), &error)) {
        // The file still lists the run's entries: the next save writes it.
        log4me::LogInfo(QStringLiteral("export: the work folder's manifest stays as the run left it: ") + error);
        return true;
    }
    return false;
}

} // namespace exportpack
