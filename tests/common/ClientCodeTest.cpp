// The client identification code: two signed copies that restore each other.

#include "common/ClientCode.h"
#include "common/ServiceToken.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace ClientCode;
using namespace suite::test;

namespace {

// The tests give GetkhdGuid a settings store and a program folder of their own, put code texts in
// one, both or neither, and then compare the identifier it returns and what it left in each place.
// The store is an INI file inside the scratch folder, so the real user settings stay untouched.
// dir has to stay the first member, since store and programDir are initialised from it. Codes are
// signed with the key of the fixture's own store, so they have to be made through the same fixture
// that later checks them.
struct Fixture {
    ScratchDir dir;
    platform::SettingsStore store{dir.file("registry.ini")};
    QString programDir = dir.path() + "/";
    QString file() const { return programDir + kCodeFileName; }
    QString reg() const { return store.readString(kCodeKeyPath, kCodeValueName); }
    // A stored code made at a given time value.
    QString code(const QString& id, qint64 time)
    {
        // The stamp is fixed, so codes differ just by identifier and time, and asking again with
        // the same two values must give the same text for the comparisons below.
        return ServiceToken::MakeServiceToken(id + "_20240101120000", codeSignKey(store), time);
    }
};

} // namespace

TEST(ClientCode, FirstStartWritesBothCopies)
{
    Fixture f;
    QString id, stamp;
    GetkhdGuid(id, stamp, f.programDir, f.store);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(QRegularExpression("^\\d{14}$").match(stamp).hasMatch());
    EXPECT_FALSE(f.reg().isEmpty());
    EXPECT_EQ(readFile(f.file()), f.reg().toUtf8()) << "the same text, no line break, no BOM";
    const StoredCode c = CheckStoredCode(f.reg(), codeSignKey(f.store));
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.identifier, id);

    // Next start: both equal, nothing is written, the same identifier.
    const QDateTime before = QFileInfo(f.file()).lastModified();
    QString id2, stamp2;
    GetkhdGuid(id2, stamp2, f.programDir, f.store);
    EXPECT_EQ(id2, id);
    EXPECT_EQ(stamp2, stamp);
    EXPECT_EQ(QFileInfo(f.file()).lastModified(), before);
}

TEST(ClientCode, CopiesRepairEachOther)
{
    const QString idA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", idB = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
    {   // Registry made at 1000, file at 2000: the older registry copy wins.
        Fixture f;
        f.store.writeString(kCodeKeyPath, kCodeValueName, f.code(idA, 1000));
        writeFile(f.file(), f.code(idB, 2000).toUtf8());
        QString id, stamp;
        GetkhdGuid(id, stamp, f.programDir, f.store);
        EXPECT_EQ(id, idA);
        EXPECT_EQ(stamp, "20240101120000");
        // The winner is copied over as it stands, still with its time 1000, not signed afresh with
        // the current time.
        EXPECT_EQ(readFile(f.file()), f.code(idA, 1000).toUtf8());
    }
    {   // The file older: it goes into the registry.
        Fixture f;
        f.store.writeString(kCodeKeyPath, kCodeValueName, f.code(idA, 5000));
        writeFile(f.file(), f.code(idB, 2000).toUtf8());
        QString id, stamp;
        GetkhdGuid(id, stamp, f.programDir, f.store);
        EXPECT_EQ(id, idB);
        EXPECT_EQ(f.reg(), f.code(idB, 2000));
    }
    {   // A file whose signature was edited is replaced by the registry copy.
        Fixture f;
        f.store.writeString(kCodeKeyPath, kCodeValueName, f.code(idA, 1000));
        // Time 500 is older than the registry's 1000, so this copy would win if times were
        // compared before signatures.
        QString tampered = f.code(idB, 500);
        // A last 0 becomes 1 and anything else becomes 0, so the text really changes.
        tampered[tampered.size() - 1] = tampered.back() == '0' ? '1' : '0';
        writeFile(f.file(), tampered.toUtf8());
        QString id, stamp;
        GetkhdGuid(id, stamp, f.programDir, f.store);
        EXPECT_EQ(id, idA);
        EXPECT_EQ(readFile(f.file()), f.code(idA, 1000).toUtf8());
    }
    {   // Only the file: it restores the registry.
        Fixture f;
        writeFile(f.file(), f.code(idB, 2000).toUtf8());
        QString id, stamp;
        GetkhdGuid(id, stamp, f.programDir, f.store);
        EXPECT_EQ(id, idB);
        EXPECT_EQ(f.reg(), f.code(idB, 2000));
    }
    {   // A program folder that cannot be written: the registry copy still serves.
        Fixture f;
        f.store.writeString(kCodeKeyPath, kCodeValueName, f.code(idA, 1000));
        QString id, stamp;
        // The folder does not exist, so there is no file copy to read and none can be created; the
        // call must still return.
        GetkhdGuid(id, stamp, f.dir.file("no/such/folder/"), f.store);
        EXPECT_EQ(id, idA);
    }
}

TEST(ClientCode, CheckStoredCode)
{
    const QString key = "k";
    const QString good = ServiceToken::MakeServiceToken("ID1234_20240101120000", key, 42);
    EXPECT_TRUE(CheckStoredCode(good, key).valid);
    EXPECT_TRUE(CheckStoredCode("  " + good + "\n", key).valid);
    EXPECT_EQ(CheckStoredCode(good, key).time, 42);
    EXPECT_FALSE(CheckStoredCode(good, "other key").valid);
    EXPECT_FALSE(CheckStoredCode("", key).valid);
    EXPECT_FALSE(CheckStoredCode("a:b", key).valid);
    EXPECT_FALSE(CheckStoredCode(good + ":x", key).valid);
    // Correctly signed, but with no underscore and stamp after the identifier, so a good signature
    // alone is not enough.
    const QString noStamp = ServiceToken::MakeServiceToken("ID1234", key, 42);
    EXPECT_FALSE(CheckStoredCode(noStamp, key).valid);
    EXPECT_EQ(codeSignKey(platform::SettingsStore(ScratchDir().file("r.ini"))).size(), 33);
}
