#pragma once
// The three PDF seal controls as their hosts call them: the method names,
// dispatch ids and result values of HWThrPostil, SZPdfReader and
// TZPDFViewer, all over the one SealControl. A facade is created through
// the component registry (its class id names the token), and records its
// calls in order so the hosts' sequences can be checked.
//
// No facade writes the input file, whatever save path it is given, and
// none uses the network: the mobile-signing settings and the login of
// HWThrPostil are only kept and recorded.

#include "tools/seal/SealControl.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {
class ComponentRegistry;
class Prompter;
} // namespace platform

namespace seal {

class SealFacade {
public:
    virtual ~SealFacade();

    // The control widget, to be placed in the host's panel.
    SealControl* control() const { return m_control; }
    // Calls in order: "Method(arg, arg)" for methods, "Property=value" for
    // properties.
    const QStringList& calls() const { return m_calls; }
    // Why the last open or save failed.
    const QString& lastError() const { return m_lastError; }

protected:
    explicit SealFacade(SealControl* control) : m_control(control) {}
    void record(const QString& method, const QStringList& args = {});
    void recordProperty(const QString& name, const QString& value);
    bool open(const QString& path);
    bool save(const QString& path);

    // Makes the control for classId, or gives null and the reason.
    static SealControl* makeControl(const char* classId, platform::ComponentRegistry& registry,
                                    platform::Prompter& prompter, QWidget* parent, QString* error);

    // Owned by the facade; the host's panel may hold it as a child too.
    QPointer<SealControl> m_control;
    QStringList m_calls;
    QString m_lastError;
};

class THWThrPostil : public SealFacade {
public:
    enum DispId { ShowToolBar = 2, CurrAction = 6, ShowDefMenu = 9, ShowScrollBarButton = 13 };
    static constexpr int kSealAction = 2568;
    static constexpr int kSealNoteType = 251;

    static std::unique_ptr<THWThrPostil> create(platform::ComponentRegistry& registry, platform::Prompter& prompter,
                                                QWidget* parent = nullptr, QString* error = nullptr);

    long LoadFile(const QString& pcFileName);                         // 1 = opened
    void SetValue(const QString& pcName, const QString& pcValue);
    void Login(const QString& pcUserID, long lUserType, long lUserAccess, const QString& pcPwd,
               const QString& pcRemoteAddr);
    void HideMenuItem(long lMenuState);
    long GetNoteNum(long lNoteType);
    long SaveTo(const QString& pcFileNameOrUrl, const QString& pcSaveType, long lClosed);   // non-zero = saved
    long CloseDoc(long blReqSaved);                                    // non-zero = closed

    void setProperty(int dispId, long value);
    long property(int dispId) const;

    QString value(const QString& name) const { return m_values.value(name); }
    bool loggedIn() const { return m_loggedIn; }
    QList<long> hiddenMenuItems() const { return m_hiddenMenus; }

private:
    using SealFacade::SealFacade;
    QMap<QString, QString> m_values;
    QMap<int, long> m_properties;
    QList<long> m_hiddenMenus;
    bool m_loggedIn = false;
};

class TSZPdfReader : public SealFacade {
public:
    static std::unique_ptr<TSZPdfReader> create(platform::ComponentRegistry& registry, platform::Prompter& prompter,
                                                QWidget* parent = nullptr, QString* error = nullptr);

    long LoadFile(const QString& strFilePath);            // 0 = opened
    // Kept only: the control never writes the file it names.
    void SetSaveFiePath(const QString& strFilePath);
    long GetSealCount();
    long SaveFile(const QString& lpszFilePath);           // 0 = saved
    void UnloadFile();

    void setShowToolBar(bool show);                       // dispatch id 6
    bool showToolBar() const;
    void Set_ShowToolBarButton(long nID, bool show);
    bool ShowToolBarButton(long nID) const;

    QString saveFilePath() const { return m_savePath; }

private:
    using SealFacade::SealFacade;
    QString m_savePath;
};

class TTZPDFViewer : public SealFacade {
public:
    enum DispId { DispToolBar = 35 };

    static std::unique_ptr<TTZPDFViewer> create(platform::ComponentRegistry& registry, platform::Prompter& prompter,
                                                QWidget* parent = nullptr, QString* error = nullptr);

    bool OpenFile(const QString& FilePath, const QString& Password);   // true = opened
    long GetCurrentSignatureCount();
    bool SaveAs(const QString& strFileName);
    void CloseFile();
    void ShowToolBarButton(long nIndex, bool bShow);

    void setDispToolBar(bool show);
    bool dispToolBar() const;

private:
    using SealFacade::SealFacade;
};

} // namespace seal
