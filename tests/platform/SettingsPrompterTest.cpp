/*
 * Checks settings kept in a file under registry-like keys, and the prompts shown to the user. Two
 * stores on one path show that what one writes or deletes, the other sees.
 * SettingsStore::currentUser() and Prompter::instance() belong to the whole process, so tests that
 * replace them restore the default at the end. ScriptedPrompter takes its replies from queues
 * filled beforehand and records the prompts in order, and the tests compare that record.
 */
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include "tests/support/TestSupport.h"

#include <QFile>

#include <sys/stat.h>

TEST(SettingsStore, RegistryPathsAndValuesRoundTrip)
{
    suite::test::ScratchDir dir;
    // The folder "sub" does not exist yet; the first write has to create it.
    const QString path = dir.file(QStringLiteral("sub/registry.ini"));
    platform::SettingsStore store(path);

    struct Case { const char* writeKey; const char* readKey; const char* name; const char* value; };
    // Backslash and slash separate key parts alike, and separators at either end are ignored, so a
    // key written one way is found the other way. The third value holds quotes, '=', ';', a comma
    // and a backslash, which have a meaning of their own in an ini file.
    const Case cases[] = {
        {"Software\\DUROVUDizazur\\ZIDEVAVUZU\\UUID", "Software/DUROVUDizazur/ZIDEVAVUZU/UUID", "SBM", "ABCDEF0123456789"},
        {"Software/Orlinde/Platform", "\\Software\\Orlinde\\Platform\\", "UpdateServiceUrl", "https://h.example/a?b=1,2"},
        {"Software/Orlinde", "Software/Orlinde", "Text", "\"quoted\", a=b; 投标文件 \\ end"},
        {"Software/Orlinde", "Software/Orlinde", "Empty", ""},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(store.writeString(QString::fromUtf8(c.writeKey), QString::fromUtf8(c.name),
                                      QString::fromUtf8(c.value))) << c.name;

    // A second store on the file stands for another process.
    platform::SettingsStore other(path);
    for (const Case& c : cases) {
        EXPECT_EQ(other.readString(QString::fromUtf8(c.readKey), QString::fromUtf8(c.name),
                                   QStringLiteral("default")),
                  QString::fromUtf8(c.value)) << c.name;
        // An empty value still exists: "Empty" reads back as "" above and not as "default".
        EXPECT_TRUE(other.valueExists(QString::fromUtf8(c.readKey), QString::fromUtf8(c.name)));
    }
    EXPECT_EQ(other.readString(QStringLiteral("Software/Orlinde"), QStringLiteral("Missing"),
                               QStringLiteral("default")), QStringLiteral("default"));
    EXPECT_TRUE(other.keyExists(QStringLiteral("Software\\Orlinde")));
    EXPECT_FALSE(other.keyExists(QStringLiteral("Software\\Nothing")));
    // Only the key's own values are listed: UpdateServiceUrl lies in the Platform key below it and
    // stays out. The names are sorted because their order is not part of the check.
    QStringList names = other.valueNames(QStringLiteral("Software/Orlinde"));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Empty"), QStringLiteral("Text")}));

    // The result tells whether there was a value to delete, so the second call answers false.
    EXPECT_TRUE(store.deleteValue(QStringLiteral("Software/Orlinde"), QStringLiteral("Text")));
    EXPECT_FALSE(store.deleteValue(QStringLiteral("Software/Orlinde"), QStringLiteral("Text")));
    EXPECT_FALSE(other.valueExists(QStringLiteral("Software/Orlinde"), QStringLiteral("Text")));

    // Values may be private: only the user reads the file.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsStore, CurrentUserCanBePointedElsewhere)
{
    suite::test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.ini"));
    platform::SettingsStore::overrideCurrentUserPath(path);
    EXPECT_EQ(platform::SettingsStore::currentUser().filePath(), path);
    platform::SettingsStore::currentUser().writeString(QStringLiteral("Software/X"), QStringLiteral("v"), QStringLiteral("1"));
    // Reading through a separate store shows that the value reached the file and not just the
    // shared object.
    EXPECT_EQ(platform::SettingsStore(path).readString(QStringLiteral("Software/X"), QStringLiteral("v")), QStringLiteral("1"));
    platform::SettingsStore::overrideCurrentUserPath({});
    EXPECT_NE(platform::SettingsStore::currentUser().filePath(), path);
}

TEST(Prompter, ScriptedAnswersAndRecord)
{
    auto scripted = std::make_unique<platform::ScriptedPrompter>();
    // setInstance takes ownership, so this pointer is kept to reach the scripted side; it is not
    // to be used once the instance is replaced at the end.
    platform::ScriptedPrompter* p = scripted.get();
    platform::Prompter::setInstance(std::move(scripted));
    platform::Prompter& prompter = platform::Prompter::instance();
    ASSERT_EQ(&prompter, p);

    // Answers go out in the order queued: No to q1, Cancel to q2, and q3 finds the queue empty and
    // gets defaultAnswer. message() uses up none. Paths have a queue of their own, so the file
    // prompt gets the one path and the folder prompt an empty string.
    p->queueAnswer(platform::Prompter::Answer::No);
    p->queueAnswer(platform::Prompter::Answer::Cancel);
    p->queuePath(QStringLiteral("/tmp/a.egp"));
    p->defaultAnswer = platform::Prompter::Answer::Yes;

    prompter.message(QStringLiteral("投标客户端程序已经打开！"), QStringLiteral("提示"));
    EXPECT_FALSE(prompter.ask(QStringLiteral("q1"), QStringLiteral("提示")));
    EXPECT_EQ(prompter.askYesNoCancel(QStringLiteral("q2"), QStringLiteral("提示")),
              platform::Prompter::Answer::Cancel);
    EXPECT_TRUE(prompter.ask(QStringLiteral("q3"), QStringLiteral("提示")));   // queue empty: default
    EXPECT_EQ(prompter.chooseOpenFile(QStringLiteral("open"), {}, {}), QStringLiteral("/tmp/a.egp"));
    EXPECT_EQ(prompter.chooseFolder(QStringLiteral("folder"), {}), QString());

    // The two path prompts have no text but still take a place, so indexes match those of shown():
    // 4 is the open-file prompt.
    EXPECT_EQ(p->messages(), (QStringList{QStringLiteral("投标客户端程序已经打开！"), QStringLiteral("q1"),
                                          QStringLiteral("q2"), QStringLiteral("q3"), QString(), QString()}));
    ASSERT_EQ(p->shown().size(), 6u);
    EXPECT_EQ(p->shown()[0].kind, QStringLiteral("message"));
    EXPECT_EQ(p->shown()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(p->shown()[4].kind, QStringLiteral("open"));

    platform::Prompter::setInstance(nullptr);
    // With no instance set, instance() falls back to the console prompter.
    EXPECT_NE(dynamic_cast<platform::ConsolePrompter*>(&platform::Prompter::instance()), nullptr);
}

TEST(Prompter, SecretsAreAnsweredOnceAndNeverByTheConsole)
{
    platform::ScriptedPrompter scripted;
    scripted.queueSecret(QStringLiteral("1234"));
    QString pin;
    EXPECT_TRUE(scripted.askSecret(QStringLiteral("PIN?"), QStringLiteral("t"), &pin));
    EXPECT_EQ(pin, QStringLiteral("1234"));
    EXPECT_FALSE(scripted.askSecret(QStringLiteral("PIN?"), QStringLiteral("t"), &pin));   // none left
    // The request that got no secret is recorded as well.
    ASSERT_EQ(scripted.shown().size(), 2u);
    EXPECT_EQ(scripted.shown()[0].kind, QStringLiteral("secret"));

    // The console has no answer for a secret: it cancels and leaves nothing.
    platform::ConsolePrompter console(platform::Prompter::Answer::Yes);
    // The Yes given to the constructor does not count for secrets.
    EXPECT_FALSE(console.askSecret(QStringLiteral("PIN?"), QStringLiteral("t"), &pin));
    EXPECT_TRUE(pin.isEmpty());

    // Wiping empties the secret and leaves a copy held elsewhere alone.
    QString secret = QStringLiteral("abcd");
    // Copies of a QString share one buffer until one of them changes, so overwriting it in place
    // without detaching would blank this copy too.
    const QString kept = secret;
    platform::wipeSecret(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(kept, QStringLiteral("abcd"));
    QByteArray bytes("abcd");
    platform::wipeSecret(bytes);
    EXPECT_TRUE(bytes.isEmpty());
}
