/*
 * Puts three differently shaped call interfaces in front of one SealControl. Each create function
 * asks the component registry for its class id and wraps the control that makeControl builds.
 * Opening and saving run through the shared open and save, which keep the last error, and each
 * interface then turns the outcome into its own result: THWThrPostil gives 1 for success,
 * TSZPdfReader gives 0, TTZPDFViewer gives true. Calls are also written down as text in m_calls.
 * The control has a Qt parent that may delete it, so m_control is tested before it is used.
 */
#include "tools/seal/SealFacades.h"

#include "platform/seal/ComponentRegistry.h"

namespace seal {

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

SealFacade::~SealFacade()
{
    // The facade deletes the control although it may have a parent widget; a deleted child takes
    // itself off its parent's list, so it is not deleted twice.
    delete m_control.data();
}

// Writes a call as name and arguments, such as SaveTo(a.pdf, pdf, 1), or GetSealCount() when there
// are none. Callers mask passwords before they get here.
void SealFacade::record(const QString& method, const QStringList& args)
{
    m_calls << method + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Writes a property change as name=value, such as ShowToolBar=1, which sets it apart from a method
// call.
void SealFacade::recordProperty(const QString& name, const QString& value)
{
    m_calls << name + QLatin1Char('=') + value;
}

bool SealFacade::open(const QString& path)
{
    // Cleared first so the text belongs to this call. It stays empty when the failure is only that
    // the control is gone.
    m_lastError.clear();
    return m_control && m_control->openDocument(path, &m_lastError);
}

bool SealFacade::save(const QString& path)
{
    m_lastError.clear();
    // With no document open this returns false before the control is asked to save, and leaves the
    // error text empty.
    return m_control && m_control->isDocumentOpen() && m_control->saveDocument(path, &m_lastError);
}

// Returns null when the registry has no such component or when it is of another kind. The
// component is needed only for its kind and its key folders and is released on return; the new
// control belongs to the parent and to the facade that wraps it.
SealControl* SealFacade::makeControl(const char* classId, platform::ComponentRegistry& registry,
                                     platform::Prompter& prompter, QWidget* parent, QString* error)
{
    const std::unique_ptr<platform::Component> component = registry.create(QString::fromLatin1(classId), error);
    if (!component)
        return nullptr;
    if (component->kind() != platform::ComponentKind::SealControl) {
        if (error)
            *error = QStringLiteral("注册的组件不是签章控件：%1").arg(QString::fromLatin1(classId));
        return nullptr;
    }
    return new SealControl(component->tokenFolders(), prompter, parent);
}

// HWThrPostil

std::unique_ptr<THWThrPostil> THWThrPostil::create(platform::ComponentRegistry& registry,
                                                   platform::Prompter& prompter, QWidget* parent, QString* error)
{
    SealControl* control = makeControl(platform::classid::HWThrPostil, registry, prompter, parent, error);
    if (!control)
        return nullptr;
    return std::unique_ptr<THWThrPostil>(new THWThrPostil(control));
}

// Returns 1 on success and 0 on failure, the reverse of TSZPdfReader::LoadFile.
long THWThrPostil::LoadFile(const QString& pcFileName)
{
    const long result = open(pcFileName) ? 1 : 0;
    record(QStringLiteral("LoadFile"), {pcFileName});
    return result;
}

void THWThrPostil::SetValue(const QString& pcName, const QString& pcValue)
{
    m_values.insert(pcName, pcValue);
    record(QStringLiteral("SetValue"), {pcName, pcValue});
}

void THWThrPostil::Login(const QString& pcUserID, long lUserType, long lUserAccess, const QString& pcPwd,
                         const QString& pcRemoteAddr)
{
    // Kept for the record only: no service is reached.
    m_loggedIn = !pcUserID.isEmpty();
    // A given password is recorded as three stars and an empty one as empty, so the record still
    // tells whether there was one.
    record(QStringLiteral("Login"), {pcUserID, QString::number(lUserType), QString::number(lUserAccess),
                                     pcPwd.isEmpty() ? QString() : QStringLiteral("***"), pcRemoteAddr});
}

void THWThrPostil::HideMenuItem(long lMenuState)
{
    m_hiddenMenus << lMenuState;
    record(QStringLiteral("HideMenuItem"), {QString::number(lMenuState)});
}

long THWThrPostil::GetNoteNum(long lNoteType)
{
    // Note types other than the seal type count as 0, as does a control that is gone.
    const long n = (lNoteType == kSealNoteType && m_control) ? m_control->sealCount() : 0;
    record(QStringLiteral("GetNoteNum"), {QString::number(lNoteType)});
    return n;
}

long THWThrPostil::SaveTo(const QString& pcFileNameOrUrl, const QString& pcSaveType, long lClosed)
{
    long result = 0;
    // The type is compared without regard to case, so PDF and pdf both save. Another type fails
    // with 0 and an error text, and nothing is written.
    if (pcSaveType.compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        m_lastError = QStringLiteral("不支持的保存类型：%1").arg(pcSaveType);
    else
        result = save(pcFileNameOrUrl) ? 1 : 0;
    record(QStringLiteral("SaveTo"), {pcFileNameOrUrl, pcSaveType, QString::number(lClosed)});
    // Closes only after a successful save: closing drops the placed seals, and after a failure the
    // caller can still try another path.
    if (result && lClosed && m_control)
        m_control->closeDocument();
    return result;
}

// Tells whether a document was open, not whether it was saved. blReqSaved is only recorded;
// unsaved seals are dropped whatever its value.
long THWThrPostil::CloseDoc(long blReqSaved)
{
    const bool wasOpen = m_control && m_control->isDocumentOpen();
    if (wasOpen)
        m_control->closeDocument();
    record(QStringLiteral("CloseDoc"), {QString::number(blReqSaved)});
    return wasOpen ? 1 : 0;
}

void THWThrPostil::setProperty(int dispId, long value)
{
    // Values are kept for any id, so property can give them back even where no case below acts on
    // them.
    m_properties.insert(dispId, value);
    QString name;
    switch (dispId) {
    case ShowToolBar:
        name = QStringLiteral("ShowToolBar");
        if (m_control)
            m_control->setToolBarVisible(value != 0);
        break;
    case CurrAction:
        name = QStringLiteral("CurrAction");
        if (m_control)
            m_control->setSealPlacing(value == kSealAction);
        break;
    case ShowDefMenu:
        name = QStringLiteral("ShowDefMenu");
        break;
    case ShowScrollBarButton:
        name = QStringLiteral("ShowScrollBarButton");
        break;
    default:
        // An id without a name of its own is recorded by its number.
        name = QStringLiteral("Property%1").arg(dispId);
        break;
    }
    recordProperty(name, QString::number(value));
}

// Gives the last value set through setProperty, or 0 if there was none. A click on the control's
// own seal button does not change it.
long THWThrPostil::property(int dispId) const
{
    return m_properties.value(dispId, 0);
}

// SZPdfReader

std::unique_ptr<TSZPdfReader> TSZPdfReader::create(platform::ComponentRegistry& registry,
                                                   platform::Prompter& prompter, QWidget* parent, QString* error)
{
    SealControl* control = makeControl(platform::classid::SZPdfReader, registry, prompter, parent, error);
    if (!control)
        return nullptr;
    return std::unique_ptr<TSZPdfReader>(new TSZPdfReader(control));
}

// Here 0 means the file opened and 1 that it did not.
long TSZPdfReader::LoadFile(const QString& strFilePath)
{
    const long result = open(strFilePath) ? 0 : 1;
    record(QStringLiteral("LoadFile"), {strFilePath});
    return result;
}

// The path is stored and recorded; SaveFile writes to the path in its own argument.
void TSZPdfReader::SetSaveFiePath(const QString& strFilePath)
{
    m_savePath = strFilePath;
    record(QStringLiteral("SetSaveFiePath"), {strFilePath});
}

long TSZPdfReader::GetSealCount()
{
    record(QStringLiteral("GetSealCount"));
    return m_control ? m_control->sealCount() : 0;
}

// Returns 0 on success and 1 on failure, including when no document is open.
long TSZPdfReader::SaveFile(const QString& lpszFilePath)
{
    const long result = save(lpszFilePath) ? 0 : 1;
    record(QStringLiteral("SaveFile"), {lpszFilePath});
    return result;
}

void TSZPdfReader::UnloadFile()
{
    if (m_control)
        m_control->closeDocument();
    record(QStringLiteral("UnloadFile"));
}

void TSZPdfReader::setShowToolBar(bool show)
{
    if (m_control)
        m_control->setToolBarVisible(show);
    recordProperty(QStringLiteral("ShowToolBar"), flag(show));
}

// Asks the control itself, so without one the tool bar counts as hidden.
bool TSZPdfReader::showToolBar() const
{
    return m_control && m_control->toolBarVisible();
}

void TSZPdfReader::Set_ShowToolBarButton(long nID, bool show)
{
    if (m_control)
        m_control->setToolBarButtonVisible(static_cast<int>(nID), show);
    // The index becomes part of the name, as in ShowToolBarButton[2]=0. An index the control
    // ignores is recorded all the same.
    recordProperty(QStringLiteral("ShowToolBarButton[%1]").arg(nID), flag(show));
}

bool TSZPdfReader::ShowToolBarButton(long nID) const
{
    return m_control && m_control->toolBarButtonVisible(static_cast<int>(nID));
}

// TZPDFViewer

std::unique_ptr<TTZPDFViewer> TTZPDFViewer::create(platform::ComponentRegistry& registry,
                                                   platform::Prompter& prompter, QWidget* parent, QString* error)
{
    SealControl* control = makeControl(platform::classid::TZPDFViewer, registry, prompter, parent, error);
    if (!control)
        return nullptr;
    return std::unique_ptr<TTZPDFViewer>(new TTZPDFViewer(control));
}

bool TTZPDFViewer::OpenFile(const QString& FilePath, const QString& Password)
{
    // Bid PDFs carry only an owner password; a file that needs a user
    // password is not sealed, so the password given is not tried.
    const bool result = open(FilePath);
    record(QStringLiteral("OpenFile"), {FilePath, Password.isEmpty() ? QString() : QStringLiteral("***")});
    return result;
}

// A result of 0 can mean no seals or no control.
long TTZPDFViewer::GetCurrentSignatureCount()
{
    record(QStringLiteral("GetCurrentSignatureCount"));
    return m_control ? m_control->sealCount() : 0;
}

bool TTZPDFViewer::SaveAs(const QString& strFileName)
{
    const bool result = save(strFileName);
    record(QStringLiteral("SaveAs"), {strFileName});
    return result;
}

void TTZPDFViewer::CloseFile()
{
    if (m_control)
        m_control->closeDocument();
    record(QStringLiteral("CloseFile"));
}

void TTZPDFViewer::ShowToolBarButton(long nIndex, bool bShow)
{
    if (m_control)
        m_control->setToolBarButtonVisible(static_cast<int>(nIndex), bShow);
    // Recorded as a method call with two arguments, such as ShowToolBarButton(2, 0), where
    // TSZPdfReader records a property.
    record(QStringLiteral("ShowToolBarButton"), {QString::number(nIndex), flag(bShow)});
}

void TTZPDFViewer::setDispToolBar(bool show)
{
    if (m_control)
        m_control->setToolBarVisible(show);
    recordProperty(QStringLiteral("DispToolBar"), flag(show));
}

bool TTZPDFViewer::dispToolBar() const
{
    return m_control && m_control->toolBarVisible();
}

} // namespace seal
