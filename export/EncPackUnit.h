#pragma once
// The encryption component of one export run: turns the plain bid data
// package into the encrypted bid file (pieces under a random file key, the
// key's three shares stored plain and wrapped for their key holders, the
// manifest "bidinfo", the encrypted digest record, the supplier's
// certificate and "sign", "velfbxx.xml"), zipped into the target. The
// USB-key route is here; the scan-code and cloud routes plug in through
// setRoute. No widgets: messages go through the prompter.
//
// The target is never deleted: the archive is written beside it and renamed
// over it only when complete, so a failed run keeps the earlier bid file.

#include "export/BidFileVerify.h"
#include "export/EncProvider.h"
#include "model/BIDDATA.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform { class Prompter; }

namespace encpack {

struct TEncRouteContext;

// Key holders and the certificate file each gets in the work folder.
enum class TKeyUser { kuDljg = 0, KuGys = 1, kuFwq = 2 };

// The supplier's certificate as a route read it.
struct TCACert {
    QString exchCert, signCert, uuid, pin, DN, CN, S, L, O, OU, E, MSG, containerName;
};

class TEncPack {
public:
    // Piece size of the cut package: 20 MiB.
    static constexpr qint64 kPieceSize = 20971520;

    TEncPack();
    ~TEncPack();
    TEncPack(const TEncPack&) = delete;
    TEncPack& operator=(const TEncPack&) = delete;

    // ---- settings
    QString JMLX;
    QString SFQM;
    QString SERVER_CERT;
    QString GYSBH;
    QString XMBH;
    QString GYSMC_EGP;
    QString GysKeyID;
    QString MACHINE_CODE;
    int ErrCode = 0;
    // The agency's certificate; read by the routes as gAgencyCert.
    void setDLJG_CERT(const QString& text) { gAgencyCert = text; }
    QString DLJG_CERT() const { return gAgencyCert; }
    // The run's work folder, where every file of the run is made. It is the
    // component's own: setting it changes nothing of the open bid.
    void setProjectTempPath(const QString& folder) { gWorkDir = folder; }
    QString ProjectTempPath() const { return gWorkDir; }

    // What the routes read of the program: the supplier-key kind of the
    // tender (8 = the province's own CA) and the governance setting; the
    // road that creates the component sets them.
    int SupplierKeyKind = 0;
    QString AppGovern;
    // Where messages go; the process prompter when null.
    platform::Prompter* prompter = nullptr;
    // What the scan-code and cloud routes use of the program (set by the
    // encryption step; the routes find no dialog, tool or service without).
    const TEncRouteContext* routeContext = nullptr;
    // Archive progress in percent (may pump events).
    std::function<void(int)> zipProgress;

    // Values the routes fill.
    QString gAgencyCert;
    TCACert gCACert;
    QString gWorkDir;

    // ---- operations
    // 7 only: makes the certificate provider of the supplier-key kind; 1
    // when it is usable, 0 when not, -1 for other codes or an exception.
    int Init(int Abz);
    // 7 only: frees that provider (a failure of the release is swallowed).
    int UnInit(int Abz);
    // "7" only: the key id and password (province adapter) or the subject
    // filter and password (general adapter) for the provider.
    void SetInfo(const QString& bz, const QString& CAXH, const QString& CAMM, const QString& CAInfo1,
                 const QString& CAInfo2, const QString& CAInfo3);
    // Encrypts fname into encfname by the CA type code bz; sets ErrCode.
    // bakdir is not used.
    void EncFile(const QString& fname, const QString& encfname, int bz, const QString& bakdir);

    // Writes the key user's certificate text as lines into its file in the
    // work folder (certFile gets the path); false without writing when the
    // text is empty, or when the write failed.
    bool UsbCerFile(TKeyUser certType, QString& certFile);
    // The text as lines, each ended by CR LF, in the ANSI code page (GBK).
    static bool TextSaveTofile(const QString& text, const QString& fileName);
    static qint64 GetFileSize(const QString& FileName);
    static QString GetFileModifyTime(const QString& fname);
    // Zips the files (all directly in the work folder) under their bare
    // names, in list order. Files named in storedFiles go in stored, the
    // rest deflated. True only when every file went in.
    bool Zip(const QStringList& sourceFiles, const QString& destFile, bool uselock,
             const QStringList& storedFiles = {});
    // The archiver's file-failure handler.
    void ZipForge1ProcessFileFailure(int code, const QString& message);

    // The provider Init made (null before and after).
    IEncProvider* provider() const { return m_provider.get(); }

    // What the last EncFile put into its archive (empty until one was
    // written): the export's verification compares the file with it.
    exportpack::WrittenBidFile written;

    // ---- routes carried outside this unit (the scan-code and cloud routes)
    using Route = std::function<void(TEncPack& pack, const QString& fname, const QString& encfname,
                                     const QString& bakdir)>;
    static void setRoute(int caType, Route route);

    // The USB-key route.
    void EncFile_BJCAHT(const QString& fname, const QString& encfname, const QString& bakdir);

    platform::Prompter& prompterRef() const;

private:
    std::unique_ptr<IEncProvider> m_provider;
    bool m_zipFailed = false;
};

// What every road copies from the tender into its run's component (JMLX,
// SERVER_CERT, SFQM, GysKeyid, machine_code), with the tender's
// supplier-key kind and the governance setting, so that the component's
// provider is the adapter the road's key test used.
void prepareForTender(TEncPack& pack, const model::BIDDATA::IXMLPROJECT& project, int supplierKeyKind,
                      const QString& appGovern);

// The key-user bits of a key-user set.
bool supplierIsKeyUser(const QString& jmlx);   // "1", "3", "5", "7"
bool agencyIsKeyUser(const QString& jmlx);     // "2", "3", "6", "7"
bool serverIsKeyUser(const QString& jmlx);     // "4", "5", "6", "7"
// Empty or "-1": the older two-party layout.
bool isOlderLayout(const QString& jmlx);

} // namespace encpack
