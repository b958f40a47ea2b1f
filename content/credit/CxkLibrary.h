#pragma once
// Synchronisation of one scope of credit-library records (category,
// subpackage, directory, service key) from the platform into the local
// store, and the two platform requests it makes. The selection form carries
// these members under their own names; the class needs no window.
//
// Requests run as asynchronous replies on the calling thread while it waits
// in an event loop: attempts at 0, 6 and 12 passes, the wait ends after 16
// passes (a pass is one second), and every reply still out is aborted then,
// so no late answer reaches a later synchronisation.

#include "content/credit/CxkService.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace boq {
class TDM;
}

namespace credit {

struct CxkSchedule {
    int passMs = 1000;   // five 200 ms sleeps
    int passes = 16;
    QList<int> attemptPasses{0, 6, 12};
};

class CxkLibrary {
public:
    CxkLibrary();
    virtual ~CxkLibrary();

    // Inputs of the scope and of the record request.
    QString FLB;        // category "0", "1", "2", "3" or "9"
    QString FDIRID;     // directory id: scope MLID and the record token's subject
    QString FBID;       // subpackage id: scope BID
    QString FURL_MD5;   // scope UGUID
    QString FCXKURL;    // record service address
    QString FZTMC;
    QString FZTDM;
    QString FGYSBH;
    QString gTenderDbFile;   // the tender's khddb.s3db

    // Shared state of the record request.
    QString gCxkUrl;
    QString gCxkTokenSubject;
    QByteArray gCxkRequestBody;
    QString gCxkAnswerData;
    bool gCxkSynced = false;
    // Shared state of the attachment-address request.
    QString FHQXZDZ_URL;
    QString FHQXZDZ_FJID;
    QString gcxk_HQXZDZ_rev;
    bool gcxk_HQXZDZ_BZ = false;

    CxkTimeouts timeouts;
    CxkSchedule schedule;

    // The data module whose conGGDB reaches the store; the library's own
    // unless set.
    boq::TDM& dm() { return *m_dm; }
    void setDataModule(boq::TDM* dm);

    void cxk_Connected();
    // Fills the scope when it is empty; messages to the user as the
    // platform's answers require. A call while one waits returns at once.
    void cxk_download();
    // Empties the scope (its records and their attachments).
    void cxk_cxtb_scsj();
    bool isSynchronising() const { return m_busy; }
    // Why the last synchronisation got no answer, as told to the user;
    // empty when it got one.
    const QString& lastFailure() const { return m_failure; }

    // One wait step of each request: true when an attempt succeeded.
    bool velHttp_cxk_fs();
    bool velHttp_cxk_hqxzdz();
    // Stores gCxkAnswerData into the empty scope of the open store, in one
    // transaction: a stop rolls everything back. True when committed.
    bool storeAnswer();

private:
    bool waitStep(const QString& address, const QString& subject, const QByteArray& body, QString& answer,
                  bool& flag);
    // false: stopped with the failure message (the caller rolls back).
    bool storeRecords();

    std::unique_ptr<boq::TDM> m_ownDm;
    boq::TDM* m_dm = nullptr;
    bool m_busy = false;
    QString m_failure;
};

} // namespace credit
