#pragma once
// Creating a control or component by class id, as COM class registration
// did. The settings store holds one section per class id,
// "Software/Classes/CLSID/{…}", with the values:
//   Kind          "seal" (a PDF seal control), "sign" (a sign/encrypt
//                 component) or "object" (a helper with no folder)
//   TokenFolder   the software token's folder (the key)
//   TokenFolder2, TokenFolder3, …  further keys, in that order
// Creating succeeds when the class id is registered and one of its folders
// holds a PKCS#12 file that parses (no PIN needed) and, for a seal control,
// a seal picture that loads; the component lists the folders that do.
// Class ids compare without regard to case.
//
//   platform::ComponentRegistry registry;                 // the user's store
//   auto component = registry.create(classId, &reason);  // null: not usable
//   component.reset();                                    // freed

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {

class SettingsStore;

enum class ComponentKind { SealControl, SignComponent, HelperObject };

struct ComponentEntry {
    QString classId;
    ComponentKind kind = ComponentKind::SealControl;
    QString tokenFolder;         // the first of tokenFolders
    QStringList tokenFolders;    // in the order registered (of a created one: the usable ones)
};

// A created component: what its class id registered. Freed by deleting it.
class Component {
public:
    explicit Component(ComponentEntry entry) : m_entry(std::move(entry)) {}
    const ComponentEntry& entry() const { return m_entry; }
    const QString& tokenFolder() const { return m_entry.tokenFolder; }
    const QStringList& tokenFolders() const { return m_entry.tokenFolders; }
    ComponentKind kind() const { return m_entry.kind; }

private:
    ComponentEntry m_entry;
};

class ComponentRegistry {
public:
    // Over the current user's settings store.
    ComponentRegistry();
    explicit ComponentRegistry(SettingsStore& store);

    static QString keyPath(const QString& classId);

    bool registerComponent(const QString& classId, ComponentKind kind, const QString& tokenFolder);
    bool registerComponent(const QString& classId, ComponentKind kind, const QStringList& tokenFolders);
    std::optional<ComponentEntry> lookup(const QString& classId) const;

    // Null, with the reason in *error, when the component cannot be made.
    std::unique_ptr<Component> create(const QString& classId, QString* error = nullptr) const;
    // create() and free at once: what a probe asks.
    bool canCreate(const QString& classId, QString* error = nullptr) const;

private:
    SettingsStore& m_store;
};

// The environment value in which Orlinde names the tender's supplier to a
// seal tool it starts: the seal control seals only with that holder's key.
inline constexpr const char* kSealSupplierVariable = "ORLINDE_SEAL_SUPPLIER";

// Class ids of the controls and components the suite creates.
namespace classid {
// PDF seal controls of the seal tools.
inline constexpr const char* HWThrPostil = "{FF1FE7A0-0578-4FEE-A34E-FB21B277D563}";
inline constexpr const char* SZPdfReader = "{3169242F-6D36-417A-9C26-39213B4E3F60}";
inline constexpr const char* TZPDFViewer = "{8537D1E8-73B4-4060-8AC5-8817E3344C8E}";
// Components of the certificate authorities that the PC check creates.
inline constexpr const char* HncaCtrl = "{990AC2E1-4439-436A-823A-F96855361CB3}";
inline constexpr const char* XdPdfSigner = "{66CDF03C-5C9A-44CA-89B1-2E82DD31AEC8}";
inline constexpr const char* CACtrlCom = "{17F8D3CF-857C-4D7C-9355-7A2398930B6A}";
inline constexpr const char* PDFReader = "{39E08D82-C8AC-4934-BE07-F6E816FD47A1}";
inline constexpr const char* SZCAPKIA = "{31D9C2D1-3BEC-4B25-87D6-16F6C3D75DE6}";
inline constexpr const char* SZCAPdfSignCtrl = "{27DD22AC-F026-49FB-8733-AABB4DA82B8C}";
inline constexpr const char* XTXApp = "{3F367B74-92D9-4C5E-AB93-234F8A91D5E6}";
inline constexpr const char* BJCADovIvod = "{1A5F8EA9-5A10-47EF-81E7-DF7AD23955BC}";
inline constexpr const char* CertificateCollectionX = "{18201FEF-1AC1-4900-8862-5EC6154BB307}";
// The general certificate client's main object: its folders are the installed keys.
inline constexpr const char* NetONEXMainX = "{EC336339-69E2-411A-8DE3-7FF7798F8307}";
// The province authority's objects, by program identifier: the key engine
// (its folders are the inserted keys, in order), the certificate reader and
// the public-key crypto object.
inline constexpr const char* SzcaUKeyEngines = "SZCA_CRYPTO.UKeyEngines.1";
inline constexpr const char* SzcaX509Reader = "SZCA_CRYPTO.X509Reader.1";
inline constexpr const char* SzcaPKCrypto = "SZCA_CRYPTO.PKCrypto.1";
} // namespace classid

} // namespace platform
