#pragma once
// The kept copy of an imported interface file in the work folder, as both
// imports keep it: a new name for each import; the previous copy stays
// until the import is committed, and every way out but success removes only
// the new one (and calls the failure's own clean-up).

#include <QFile>
#include <QString>

#include <functional>
#include <utility>

namespace cost::interchange {

class KeptCopy {
public:
    KeptCopy(const QString& workDir, const QString& name, const QString& previous,
             std::function<void()> onFailure = {})
        : m_workDir(workDir), m_name(name), m_previous(previous), m_onFailure(std::move(onFailure))
    {
    }
    ~KeptCopy()
    {
        if (m_kept)
            return;
        QFile::remove(path());
        if (m_onFailure)
            m_onFailure();
    }
    KeptCopy(const KeptCopy&) = delete;
    KeptCopy& operator=(const KeptCopy&) = delete;

    QString path() const { return m_workDir + QLatin1Char('/') + m_name; }
    const QString& name() const { return m_name; }

    // The import is committed: the previous copy goes, this one stays; its
    // name for the caller to keep.
    QString keep()
    {
        if (!m_previous.isEmpty() && m_previous != m_name)
            QFile::remove(m_workDir + QLatin1Char('/') + m_previous);
        m_kept = true;
        return m_name;
    }

private:
    QString m_workDir;
    QString m_name;
    QString m_previous;
    std::function<void()> m_onFailure;
    bool m_kept = false;
};

} // namespace cost::interchange
