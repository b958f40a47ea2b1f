#include "export/ExportChangeScope.h"

#include "common/log4me.h"
#include "model/XmlFile.h"

namespace exportpack {

void ExportChangeScope::begin(const model::Annex::IXMLANNEX& fileList, const model::BIDDATA::IXMLPROJECT& project,
                              bool contentChanged)
{
    m_fileList = fileList;
    m_project = project;
    m_manifest = fileList ? fileList->xml() : QString();
    m_projectText = project ? project->xml() : QString();
    m_changed = contentChanged;
    m_begun = true;
}

bool ExportChangeScope::settle(const QString& fileListXml) const
{
    if (!m_begun || !m_fileList)
        return true;
    if (m_fileList->xml() != m_manifest || (m_project ? m_project->xml() : QString()) != m_projectText)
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
