/*
 * Fetches one scope of credit records from the platform and writes it to the local SQLite store.
 * cxk_download checks the inputs and the scope, sends the record request and passes the answer to
 * storeAnswer, whose transaction covers the records and the further attachment requests
 * storeRecords makes. Requests and answers travel through public members, so these must be set,
 * and the success flag cleared, before a wait step is called. The waits run a nested event loop,
 * which is why a busy flag guards the public operations that fill or clear the scope.
 */
#include "content/credit/CxkLibrary.h"

#include "boq/pricedbill/TDM.h"
#include "common/log4me.h"
#include "common/sqlite/Transaction.h"
#include "content/credit/CxkStore.h"
#include "platform/Prompter.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace credit {

namespace {

const QString kStore = QString::fromLatin1(kCxkStoreName);

void showError(const QString& text)
{
    platform::Prompter::instance().message(text, QStringLiteral("错误"), platform::Prompter::Icon::Error);
}

QString noRecordsText()
{
    return QStringLiteral("请到Dunmere市公共资源交易平台维护主题库信息后再进行同步！");
}

// Why no answer came: an address that may not be asked is named as the
// cause, not the bidder's records.
QString noAnswerText(const QString& address)
{
    const QString refused = cxkAddressRefusalText(address);
    return refused.isEmpty() ? noRecordsText() : refused;
}

// Malformed JSON yields a null document, which is not an array either, so one test covers both
// cases. The exception is caught in storeAnswer, which reports it after the rollback.
QJsonArray parseArray(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        throw std::runtime_error("the platform's answer is not a list");
    return doc.array();
}

QJsonObject itemObject(const QJsonValue& item)
{
    if (!item.isObject())
        throw std::runtime_error("an item of the platform's answer is not an object");
    return item.toObject();
}

// The log names the address only: the query carries the token.
QString addressForLog(const QString& address)
{
    return QUrl(address.trimmed()).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Marks a synchronisation as running until the scope is left, by return or by exception. It is
// needed because the event loop in waitStep keeps delivering events, so a second call can arrive
// while the first still waits.
struct BusyGuard {
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    bool& m_flag;
};

} // namespace

CxkLibrary::CxkLibrary() : m_ownDm(std::make_unique<boq::TDM>()), m_dm(m_ownDm.get()) {}

CxkLibrary::~CxkLibrary() = default;

// The pointer is borrowed: the caller keeps the module alive while it is set. Null switches back
// to the library's own module.
void CxkLibrary::setDataModule(boq::TDM* dm)
{
    m_dm = dm ? dm : m_ownDm.get();
}

void CxkLibrary::cxk_Connected()
{
    if (dm().conGGDB.isOpen())
        return;
    // A failed open is only logged here; cxk_cxtb_scsj tests isOpen afterwards to find out.
    try {
        dm().connectGGDB(gTenderDbFile);
    } catch (const std::exception& e) {
        log4me::LogInfo(QStringLiteral("credit library store not opened: ") + QString::fromUtf8(e.what()));
    }
}

// Sends the same request up to once per scheduled pass and waits for the first success. Attempts
// overlap: a later one starts even if an earlier one is still out, and whichever succeeds first
// fills answer and sets flag. Failed attempts do not end the wait, so with no success it lasts the
// full schedule.
bool CxkLibrary::waitStep(const QString& address, const QString& subject, const QByteArray& body, QString& answer,
                          bool& flag)
{
    // A flag left over from an earlier request ends the step here with the old answer, so callers
    // clear it first.
    if (flag)
        return true;
    const QString refusal = cxkAddressRefusal(address);
    if (!refusal.isEmpty()) {
        log4me::LogInfo(QStringLiteral("credit library address refused (") + refusal + QStringLiteral("): ")
                        + addressForLog(address));
        return false;
    }
    QEventLoop loop;
    std::vector<std::unique_ptr<CxkAttempt>> attempts;
    auto start = [&] {
        if (flag)
            return;
        auto attempt = std::make_unique<CxkAttempt>(address, subject, body, timeouts);
        CxkAttempt* raw = attempt.get();
        // The local loop is the context object, so the connection ends with it. The handler does
        // not delete the attempt, which is still emitting its signal at this point.
        QObject::connect(raw, &CxkAttempt::finished, &loop, [&, raw] {
            if (raw->ok() && !flag) {
                answer = raw->data();
                flag = true;
                loop.quit();
            }
        });
        attempts.push_back(std::move(attempt));
    };
    std::vector<std::unique_ptr<QTimer>> timers;
    auto at = [&](int ms, auto&& what) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, &loop, what);
        timer->start(ms);
        timers.push_back(std::move(timer));
    };
    // With the default schedule the attempts start at 0, 6000 and 12000 ms and the wait ends at
    // 16000 ms. The last attempt therefore has 4 seconds, whatever its own timeouts allow. Even
    // the attempt at 0 goes through a timer, so it starts inside the running loop.
    for (int pass : schedule.attemptPasses)
        at(pass * schedule.passMs, start);
    at(schedule.passes * schedule.passMs, [&loop] { loop.quit(); });
    loop.exec();
    // Timers go first so that none can start another attempt; the attempts are destroyed only
    // after the loop has returned, outside their own signals.
    timers.clear();
    attempts.clear();   // aborts what is still out
    return flag;
}

bool CxkLibrary::velHttp_cxk_fs()
{
    // Logged only when a request will really go out: waitStep returns early on a set flag and logs
    // refused addresses itself.
    if (!gCxkSynced && cxkAddressRefusal(gCxkUrl).isEmpty()) {
        log4me::LogInfo(QStringLiteral("cxk_url:") + addressForLog(gCxkUrl));
        log4me::LogInfo(QStringLiteral("cxk_bz:"));
    }
    return waitStep(gCxkUrl, gCxkTokenSubject, gCxkRequestBody, gCxkAnswerData, gCxkSynced);
}

bool CxkLibrary::velHttp_cxk_hqxzdz()
{
    if (!gcxk_HQXZDZ_BZ && cxkAddressRefusal(FHQXZDZ_URL).isEmpty())
        log4me::LogInfo(QStringLiteral("cxk_hqxzdz_url:") + addressForLog(FHQXZDZ_URL));
    return waitStep(FHQXZDZ_URL, FHQXZDZ_FJID, cxkAttachmentRequestBody(FHQXZDZ_FJID), gcxk_HQXZDZ_rev,
                    gcxk_HQXZDZ_BZ);
}

void CxkLibrary::cxk_download()
{
    if (m_busy)
        return;
    BusyGuard busy(m_busy);
    m_failure.clear();
    if (!isCxkCategory(FLB)) {
        showError(QStringLiteral("不支持的内容类别，不能进行诚信库内容同步！"));
        return;
    }
    if (OpenLocalDb(dm(), kStore, gTenderDbFile) != 0)
        return;
    const QString kind = cxkKindTable(FLB);
    // One stored row is enough to count the scope as filled; it must be emptied with cxk_cxtb_scsj
    // before it can be fetched again.
    if (CountLocalDbRows(dm(), kStore, cxksql::scopeCheck(kind), {FLB, FDIRID, FBID, FURL_MD5}) > 0)
        return;
    gCxkRequestBody.clear();
    // One of the three identifiers is enough to ask for records.
    if (FZTMC.isEmpty() && FZTDM.isEmpty() && FGYSBH.isEmpty()) {
        showError(QStringLiteral("供应商名称和组织机构代码为空，不能进行诚信库内容同步！"));
        return;
    }
    gCxkRequestBody = cxkRecordRequestBody(FLB, FZTMC, FZTDM, FGYSBH);
    gCxkAnswerData.clear();
    // Cleared before the wait, since waitStep would otherwise take the previous synchronisation's
    // answer as this one's.
    gCxkSynced = false;
    gCxkUrl = FCXKURL;
    gCxkTokenSubject = FDIRID;
    velHttp_cxk_fs();
    if (!gCxkSynced) {
        m_failure = noAnswerText(gCxkUrl);
        showError(m_failure);
        return;
    }
    if (gCxkAnswerData.isEmpty())
        return;
    storeAnswer();
}

// Both the early return and an exception leave the block without commit, so the header row,
// records and attachments are stored together or not at all. Immediate mode takes SQLite's write
// lock at the start, so no other program can fill the scope between the check in storeRecords and
// the inserts.
bool CxkLibrary::storeAnswer()
{
    try {
        // One synchronisation is one unit: a stop leaves the scope empty, so
        // the next call fetches it whole.
        sqlite::Transaction work(dm().conGGDB, sqlite::Transaction::Mode::Immediate);
        if (!storeRecords())
            return false;
        work.commit();
        return true;
    } catch (const std::exception& e) {
        showError(QStringLiteral("诚信库内容同步失败：") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool CxkLibrary::storeRecords()
{
    sqlite::Connection& db = dm().conGGDB;
    // Filled by another program since the scope check: nothing to add.
    if (CountLocalDbRows(dm(), kStore, cxksql::scopeCheck(cxkKindTable(FLB)), {FLB, FDIRID, FBID, FURL_MD5}) > 0)
        return false;
    db.execute(cxksql::headerInsert(), {FLB, FBID, FDIRID, FCXKURL, FURL_MD5});
    const QStringList fields = cxkRecordFields(FLB);
    sqlite::Statement recordInsert = db.prepare(cxksql::recordInsert(FLB));
    sqlite::Statement attachmentInsert = db.prepare(cxksql::attachmentInsert());
    // The scope was empty when the synchronisation began, so the records
    // already there are those inserted below; attachments are kept once per
    // record of the category across scopes. Both checks run in memory: the
    // tables have no index a lookup could use.
    QSet<QString> recordsStored;
    QSet<std::pair<QString, QString>> attachmentsStored;
    {
        sqlite::Statement known = db.prepare(cxksql::attachmentsOfCategory());
        known.bindAll(QVariantList{FLB});
        while (known.step())
            attachmentsStored.insert({known.text(0), known.text(1)});
    }

    // Stores one record's attachments, skipping a record and attachment id pair already known from
    // the table or from this run. The number is the position in the list and counts skipped items
    // too. SQLite needs the statement reset before it can be bound again.
    auto insertAttachments = [&](const QJsonArray& list, const QString& jid, const QString& fj) {
        int number = 0;
        for (const QJsonValue& value : list) {
            const QJsonObject item = itemObject(value);
            ++number;
            const QString fjid = cxkMember(item, QStringLiteral("id"));
            if (attachmentsStored.contains({jid, fjid}))
                continue;
            attachmentsStored.insert({jid, fjid});
            attachmentInsert.reset();
            attachmentInsert.bindAll(QVariantList{FLB, FBID, FDIRID, number, jid, fjid,
                                                  cxkMember(item, QStringLiteral("fjmc")),
                                                  cxkMember(item, QStringLiteral("downloadUrl")), fj});
            attachmentInsert.run();
        }
    };

    const QJsonArray records = parseArray(gCxkAnswerData);
    int number = 0;
    for (const QJsonValue& value : records) {
        const QJsonObject item = itemObject(value);
        // Counts list positions, not rows: for ids a, a, b the stored records get numbers 1 and 3.
        ++number;
        const QString jid = cxkMember(item, QStringLiteral("id"));
        // A repeated id adds no second record row, but its attachments are still examined below.
        if (!recordsStored.contains(jid)) {
            recordsStored.insert(jid);
            // The values are bound by position, so their order has to match cxksql::recordInsert.
            // The answer's member names are the column names in lower case, for example ZTBH is
            // read from ztbh.
            QVariantList values{FLB, FBID, FDIRID, number, jid};
            for (const QString& field : fields)
                values << cxkMember(item, field.toLower());
            values << FURL_MD5;
            recordInsert.reset();
            recordInsert.bindAll(values);
            recordInsert.run();
        }
        const QString fj = cxkMember(item, QStringLiteral("fj"));
        // Attachments sent with the record win, and even an empty list counts, so the extra
        // request is made only when fjxx is absent or null.
        if (cxkHasAttachmentList(item)) {
            insertAttachments(item.value(QLatin1String("fjxx")).toArray(), jid, fj);
            continue;
        }
        if (fj.isEmpty())
            continue;
        FHQXZDZ_URL = cxkAttachmentServiceUrl();
        FHQXZDZ_FJID = fj;
        // Without this reset the wait step would return at once and this record would get the
        // previous record's attachments.
        gcxk_HQXZDZ_BZ = false;
        gcxk_HQXZDZ_rev.clear();
        velHttp_cxk_hqxzdz();
        if (!gcxk_HQXZDZ_BZ) {
            m_failure = FHQXZDZ_URL.trimmed().isEmpty()
                            ? QStringLiteral("未设置诚信库附件地址，不能进行诚信库内容同步！")
                            : noAnswerText(FHQXZDZ_URL);
            showError(m_failure);
            return false;
        }
        if (!gcxk_HQXZDZ_rev.isEmpty())
            insertAttachments(parseArray(gcxk_HQXZDZ_rev), jid, fj);
    }
    return true;
}

void CxkLibrary::cxk_cxtb_scsj()
{
    // A synchronisation waiting in its event loop may have an open transaction on this connection,
    // so the scope is not cleared under it.
    if (m_busy)
        return;
    cxk_Connected();
    OpenLocalDb(dm(), kStore, gTenderDbFile);
    const QString kind = cxkKindTable(FLB);
    if (kind.isEmpty() || !dm().conGGDB.isOpen())
        return;
    try {
        sqlite::Transaction work(dm().conGGDB, sqlite::Transaction::Mode::Immediate);
        const QVariantList scope{FLB, FBID, FDIRID, FURL_MD5};
        dm().conGGDB.execute(cxksql::scopeClearAttachments(kind), scope);
        dm().conGGDB.execute(cxksql::scopeClearRecords(kind), scope);
        work.commit();
    } catch (const std::exception& e) {
        showError(QStringLiteral("诚信库内容清除失败：") + QString::fromUtf8(e.what()));
    }
}

} // namespace credit
