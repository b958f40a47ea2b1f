// The project package roads: open, save and end of a project on packages
// made here, checked with unzip, zipinfo, xmllint and sqlite3.
#include "WorkbenchTestSupport.h"

#include "common/PackagePassword.h"
#include "common/sqlite/Connection.h"
#include "common/zip/ZipArchive.h"
#include "cost/model/StandardImport.h"
#include "cost/shell/ProjectNodes.h"
#include "cost/shell/ProjectPackage.h"
#include "cost/shell/TDM.h"
#include "cost/shell/UnitDefaults.h"
#include "cost/shell/Unit_Kzj.h"
#include "platform/FileReplace.h"
#include "platform/FolderSpace.h"
#include "platform/Prompter.h"
#include "tests/dbfixture/ProjectFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTreeWidget>

#include <sys/file.h>

using namespace suite::test;

namespace {

// The smallest manifest an edit file opens with: a single 204 entry, whose WJM must match the name
// the database is packed under. That is why the packages using it call their database p.db; the
// broken-package cases show that no 204 entry, or two of them, stops the open.
const QByteArray kManifestKzj = R"(<ANNEX><FILE WJLB="204" NRMC="源客户端文件" WJM="p.db"/></ANNEX>)";

// Databases are made once per run and copied: the template SQL is slow.
QString cached(const QString& name, const std::function<void(const QString&)>& make)
{
    // Static, so the folder outlives the single test and its files serve the whole run. The name
    // is the key: a second call with the same name gets the first file back and its make is not
    // run. Callers must copy the returned file and not write to it, or later tests would start
    // from changed data.
    static ScratchDir store;
    const QString path = store.file(name);
    if (!QFileInfo::exists(path))
        make(path);
    return path;
}

// Joins the globals, connection, prompter and package roads that one test works with, without a
// window. The order of members matters: roads holds references to G, db and prompts, so it is
// declared last and destroyed first, while dir is declared first so that its folder outlasts
// everything working in it.
struct Project {
    ScratchDir dir;
    cost::TWorkbenchGlobals G;
    sqlite::Connection db;
    platform::ScriptedPrompter prompts;
    cost::TProjectPackage roads;

    // The flag goes straight to the roads and decides which extensions they take: the .vel cases
    // below pass true, and a .vel package given to a Project made with false is refused for its
    // format.
    explicit Project(bool tenderEdition = false) : roads(G, db, prompts, tenderEdition)
    {
        // The work folder is only named here, while the temp folder is also created. A test that
        // writes into gWorkDir before a package has been opened must make the folder itself, as
        // the older-database test does.
        G.gWorkDir = dir.file("work");
        G.gTempDir = dir.file("tmp");
        QDir().mkpath(G.gTempDir);
        G.gDbTemplateFile = dir.file("bid.sdb");
        QFile::copy(cached("template.sdb", [](const QString& f) { dbfixture::ProjectFixture::createTemplate(f); }),
                    G.gDbTemplateFile);
    }
    // Ends the project while the members are still alive, so a test that returns early through an
    // ASSERT also leaves nothing open in the scratch folder.
    ~Project() { roads.EndProject(); }

    // A folder of package files zipped with the package password.
    QString pack(const QString& name, const QList<QPair<QString, QByteArray>>& files,
                 const QString& password = common::PackagePassword())
    {
        // The source folder is named after the package with its extension, so x.tkzj and x.bak
        // built in the same Project get separate folders and do not mix their files.
        const QString src = dir.file(name + ".src");
        QDir().mkpath(src);
        QStringList names;
        for (const auto& [n, bytes] : files) {
            // A null QByteArray writes no file although its name still goes into the list. An
            // empty "" is not null, so it does write a file; the 0-byte p.db cases depend on that
            // difference.
            if (!bytes.isNull())
                writeFile(src + "/" + n, bytes);
            names << n;
        }
        const QString target = dir.file(name);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot stand
        // in a function that returns one. A failed write is reported, and the path is handed back
        // all the same.
        EXPECT_TRUE(ziplayer::writeArchive(target, src, names, {}, password).ok()) << name.toStdString();
        return target;
    }
    QByteArray fixtureDb(bool tenderList = false)
    {
        // The flag becomes a digit in the name: fixture0.db for the plain project, fixture1.db for
        // the tender list. The fresh-project test relies on the second name to find the list's own
        // database again. Call this once per flag in a Project, since QFile::copy does not
        // overwrite a file that is already there.
        const QString path = dir.file(QStringLiteral("fixture%1.db").arg(tenderList));
        QFile::copy(cached("project.db", [](const QString& f) { dbfixture::ProjectFixture::create(f); }), path);
        if (tenderList) {
            sqlite::Connection c(path);
            // An extra section row with an empty name, there to be left behind: the fresh-project
            // test expects the other section rows to arrive and the row with ID 99 not to. The
            // connection ends with this block, before the file's bytes are read.
            c.execute("INSERT INTO ZT_BDXX (ID, BDMC) VALUES (99, '')");
        }
        return readFile(path);
    }
    bool open(const QString& file)
    {
        // OpenPackage takes no argument and reads its file from the globals, so the name has to be
        // set before the call.
        G.gOpenFileName = file;
        return roads.OpenPackage();
    }
    QString lastMessage() const
    {
        // With no message shown this gives an empty string, so a comparison fails with a readable
        // difference instead of calling last() on an empty list.
        const QStringList m = prompts.messages();
        return m.isEmpty() ? QString() : m.last();
    }
};

// The fixture project as an edit file in dir.
QString fixturePackage(const ScratchDir& dir, const QString& name)
{
    // Does what Project::pack does, but needs just a folder: the window tests use it because
    // Tfrm_ztKzj brings its own globals, connection and roads.
    const QString src = dir.file(name + ".src");
    QDir().mkpath(src);
    QFile::copy(cached("project.db", [](const QString& f) { dbfixture::ProjectFixture::create(f); }), src + "/p.db");
    writeFile(src + "/filelistkzj.xml", kManifestKzj);
    const QString file = dir.file(name);
    EXPECT_TRUE(ziplayer::writeArchive(file, src, {"p.db", "filelistkzj.xml"}, {}, common::PackagePassword()).ok());
    return file;
}

QByteArray sha256(const QString& file)
{
    return QCryptographicHash::hash(readFile(file), QCryptographicHash::Sha256).toHex();
}

// Runs in a process of its own, so it sees what has been committed to the file and not what an
// open connection still holds back. Columns come back joined by '|' and rows by line breaks, which
// is the form of the expected strings in these tests. It also serves for statements that change
// the database, such as creating a trigger.
QString sql(const QString& db, const QString& statement)
{
    const ToolResult r = runTool("sqlite3", {db, statement});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out).trimmed();
}

// General-purpose flags of every central directory record.
QList<quint16> centralFlags(const QString& archive)
{
    const QByteArray bytes = readFile(archive);
    QList<quint16> flags;
    // PK 01 02 is the signature that begins a central directory record, and the flags are the two
    // bytes at offset 8, low byte first: bytes 01 08 give 0x0801. Continuing at +4 steps past the
    // signature just found, so the loop moves on.
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
        flags << quint16(quint8(bytes[at + 8]) | quint8(bytes[at + 9]) << 8);
    return flags;
}

} // namespace

// Opens a package, saves it in the middle of a transaction, and then judges the result with
// outside tools, so the writer is not checked by its own reader. At the end the direction is
// turned round: a package made by zip has to open here.
TEST(ProjectPackage, SaveWritesAnEncryptedPackageThatOpensAgain)
{
    SUITE_REQUIRE_TOOL("unzip");
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("xmllint");
    Project p;
    const QString file = p.pack("a.tkzj", {{"p.db", p.fixtureDb()}, {"filelistkzj.xml", kManifestKzj}});
    ASSERT_TRUE(p.open(file)) << p.lastMessage().toStdString();
    EXPECT_EQ(p.G.gProjectFile, file);
    // Opening leaves a.bak beside the package. The save further down makes a second copy, ~a.bak,
    // which must hold the package as it was just before that save; the hash taken before the save
    // proves it.
    EXPECT_TRUE(QFileInfo::exists(p.dir.file("a.bak")));
    // A kept interface file goes along under its kind.
    writeFile(p.G.gWorkDir + "/src.ydbx", "kept");
    // The name in the globals is what brings the file into the package. It must come out as the
    // 206 entry of the manifest, and opening the zipped package later sets the same field again
    // from that entry.
    p.G.gSourceYdbxName = "src.ydbx";
    // An open transaction: the committed state is what gets packed.
    p.db.execute("BEGIN");
    // This delete is not committed, so the package must still contain the ZT_QTXX rows. If the
    // save packed the connection's own view, the count checked near the end would be 0.
    p.db.execute("DELETE FROM ZT_QTXX");
    const QString before = sha256(file);
    ASSERT_TRUE(p.roads.SavePackage(true));
    // SQLite refuses a ROLLBACK outside a transaction, so the save must have left this one open.
    // Rolling back also returns the deleted rows to the work database, which the table counts
    // below compare with the package.
    p.db.execute("ROLLBACK");
    EXPECT_EQ(p.lastMessage(), "保存成功！");
    EXPECT_FALSE(p.G.gBusy);
    EXPECT_EQ(sha256(p.dir.file("~a.bak")), before);

    const QString pw = common::PackagePassword();
    EXPECT_EQ(runTool("unzip", {"-P", pw, "-t", file}).exitCode, 0);
    const ToolResult list = runTool("unzip", {"-Z1", file});
    // The order is part of the check: the database first, then the kept file, and the manifest
    // last.
    EXPECT_EQ(QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"p.db", "src.ydbx", "filelistkzj.xml"}));
    const ToolResult info = runTool("zipinfo", {"-v", file});
    // The run of blanks is zipinfo's own column spacing and has to match exactly. The count of 3
    // is one for the database, one for the kept file and one for the manifest.
    EXPECT_EQ(QString::fromUtf8(info.out).count("file security status:                           encrypted"), 3);
    for (quint16 f : centralFlags(file)) {
        // Bit 0 marks an encrypted entry, and 0x0800 marks names stored as UTF-8. A value of
        // 0x0001 passes both checks; 0x0801 would fail the second.
        EXPECT_TRUE(f & 1);
        EXPECT_FALSE(f & 0x0800);
    }

    ScratchDir out;
    ASSERT_EQ(runTool("unzip", {"-q", "-P", pw, file, "-d", out.path()}).exitCode, 0);
    const QByteArray manifest = readFile(out.file("filelistkzj.xml"));
    // The manifest has to begin with its root element, without an XML declaration before it.
    EXPECT_TRUE(manifest.startsWith("<ANNEX")) << manifest.left(40).toStdString();
    EXPECT_EQ(runTool("xmllint", {"--noout", out.file("filelistkzj.xml")}).exitCode, 0);
    EXPECT_TRUE(manifest.contains("WJLB=\"206\""));
    EXPECT_EQ(sql(out.file("p.db"), "PRAGMA integrity_check"), "ok");
    for (const char* t : {"ZT_QTXX", "ZT_FBFXQD", "ZT_ZYXX", "M_HLB"})
        EXPECT_EQ(sql(out.file("p.db"), QString("SELECT count(*) FROM %1").arg(t)),
                  sql(p.G.gWorkDir + "/p.db", QString("SELECT count(*) FROM %1").arg(t)))
            << t;
    // Equal counts would also hold if both tables were empty, so this line shows that the rows
    // deleted in the open transaction really are in the package.
    EXPECT_NE(sql(out.file("p.db"), "SELECT count(*) FROM ZT_QTXX"), "0");

    // A package made by zip -P from that folder opens here.
    p.roads.EndProject();
    SUITE_REQUIRE_TOOL("zip");
    const QString zipped = p.dir.file("z.tkzj");
    // The -j drops the folder part of the paths, so the entries get bare names like those in the
    // manifest. Without it they would be stored under the scratch folder's path.
    ASSERT_EQ(runTool("zip", {"-q", "-j", "-P", pw, zipped, out.file("p.db"), out.file("src.ydbx"),
                              out.file("filelistkzj.xml")})
                  .exitCode,
              0);
    ASSERT_TRUE(p.open(zipped)) << p.lastMessage().toStdString();
    EXPECT_EQ(p.G.gSourceYdbxName, "src.ydbx");
}

// Each case builds its file in a fresh Project, and the open has to fail with the right last
// message and no database left open. Apart from the point under test the packages are kept in
// order, so the message can be traced to a single cause.
TEST(ProjectPackage, BrokenPackagesAreRefusedWithTheirMessage)
{
    SUITE_REQUIRE_TOOL("python3");
    // Just the opening text of a database file, not a database. It is enough here because these
    // packages are meant to be turned away for other reasons.
    const QByteArray db = "SQLite format 3";
    // The values a tender list needs in its section file: WJLX 1 and BJBZ 1. The two cases on
    // wrong lists change one of them each, WJLX to 2 and BJBZ to 0, and get a different message
    // for it.
    const QByteArray section = R"(<ZT_BDXX WJLX="1" BJBZ="1"/>)";
    using Files = QList<QPair<QString, QByteArray>>;
    struct Case {
        const char* name;
        std::function<QString(Project&)> make;
        const char* message;
    };
    // A zip file keeps its central directory at the end, so cutting the file in half removes the
    // directory while the beginning still looks like a package.
    const auto damaged = [](Project& p, const QString& name) {
        const QString f = p.pack(name, {{"p.db", "x"}, {"filelistkzj.xml", kManifestKzj}});
        QByteArray bytes = readFile(f);
        bytes.truncate(bytes.size() / 2);
        writeFile(f, bytes);
        return f;
    };
    // Writes through Python's zipfile so that a case can choose entry names and attributes freely,
    // such as a path with '..' or a link. The script works on the already opened archive z, and
    // its entries are not encrypted.
    const auto pyZip = [](Project& p, const QString& name, const QString& script) {
        const QString f = p.dir.file(name);
        runTool("python3", {"-c", "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n" + script, f});
        return f;
    };
    const Case cases[] = {
        {"damaged, no recovery copy", [&](Project& p) { return damaged(p, "d.tkzj"); },
         "招标文件格式错误或已损坏,无法打开!"},
        {"recovery copy of another kind",
         [&](Project& p) {
             // The copy is a readable package, but its manifest has the name used by tender lists,
             // so it does not fit an edit file. The result must be the same message as with no
             // copy at all.
             p.pack("o.bak", {{"p.db", db}, {"filelistzbwj.xml", "<ANNEX/>"}});
             return damaged(p, "o.tkzj");
         },
         "招标文件格式错误或已损坏,无法打开!"},
        {"wrong password",
         [&](Project& p) { return p.pack("w.tkzj", {{"p.db", db}, {"filelistkzj.xml", kManifestKzj}}, "other"); },
         "招标文件格式错误或已损坏,无法打开!"},
        {"no manifest", [&](Project& p) { return p.pack("n.tkzj", Files{{"p.db", db}}); },
         "招标文件格式内部错误,缺少文件列表,无法打开!"},
        {"missing 202 file",
         [&](Project& p) {
             // The manifest names u.xml, which is not in the package, while its database entry is
             // in order. The file missing behind the 202 entry is therefore the cause of the
             // refusal.
             return p.pack("m.tkzj", {{"p.db", db},
                                      {"filelistkzj.xml", R"(<ANNEX><FILE WJLB="202" WJM="u.xml"/>
                                                         <FILE WJLB="204" WJM="p.db"/></ANNEX>)"}});
         },
         "文件不完整,无法正常打开"},
        {"no 204 entry",
         [&](Project& p) { return p.pack("x.tkzj", {{"p.db", db}, {"filelistkzj.xml", "<ANNEX/>"}}); },
         "文件不完整,少数据文件,无法正常打开!"},
        {"two 201 entries",
         [&](Project& p) {
             // Both 201 entries name a file that exists, so neither is incomplete; it is their
             // number that is refused. The case with two 204 entries works the same way.
             return p.pack("s.zbqdwj", {{"p.db", db}, {"s.xml", section},
                                        {"filelistzbwj.xml", R"(<ANNEX><FILE WJLB="201" WJM="s.xml"/>
                                            <FILE WJLB="201" WJM="s.xml"/><FILE WJLB="204" WJM="p.db"/></ANNEX>)"}});
         },
         "打开文件有误！只能有一个清单主文件！"},
        {"two 204 entries",
         [&](Project& p) {
             return p.pack("t.tkzj", {{"p.db", db},
                                      {"filelistkzj.xml", R"(<ANNEX><FILE WJLB="204" WJM="p.db"/>
                                                         <FILE WJLB="204" WJM="p.db"/></ANNEX>)"}});
         },
         "打开文件有误！只能有一个库文件！"},
        {"tender list of kind 2",
         [&](Project& p) {
             return p.pack("k.zbqdwj", {{"p.db", db}, {"s.xml", R"(<ZT_BDXX WJLX="2" BJBZ="1"/>)"},
                                        {"filelistzbwj.xml", R"(<ANNEX><FILE WJLB="201" WJM="s.xml"/>
                                            <FILE WJLB="204" WJM="p.db"/></ANNEX>)"}});
         },
         "该文件不是招标清单文件，不能打开！"},
        {"tender list not final",
         [&](Project& p) {
             return p.pack("f.zbqdwj", {{"p.db", db}, {"s.xml", R"(<ZT_BDXX WJLX="1" BJBZ="0"/>)"},
                                        {"filelistzbwj.xml", R"(<ANNEX><FILE WJLB="201" WJM="s.xml"/>
                                            <FILE WJLB="204" WJM="p.db"/></ANNEX>)"}});
         },
         "该文件不是最终生成的文件，不能打开！"},
        {"entry leaving the folder",
         [&](Project& p) { return pyZip(p, "e.tkzj", "z.writestr('../evil','x')\nz.writestr('filelistkzj.xml','<ANNEX/>')"); },
         "招标文件格式错误或已损坏,无法打开!"},
        {"link entry",
         [&](Project& p) {
             // The upper 16 bits of external_attr hold the Unix mode, and 0o120777 is a symbolic
             // link with full permissions whose content is its target. The manifest names p.db
             // properly, so without the check on links this package would get as far as its
             // database.
             return pyZip(p, "l.tkzj",
                          "i=zipfile.ZipInfo('p.db')\ni.external_attr=(0o120777<<16)\nz.writestr(i,'/etc/passwd')\n"
                          "z.writestr('filelistkzj.xml','<ANNEX><FILE WJLB=\"204\" WJM=\"p.db\"/></ANNEX>')");
         },
         "招标文件格式错误或已损坏,无法打开!"},
        {"extension of another program", [&](Project& p) { return p.pack("v.vel", Files{{"p.db", db}}); },
         "您所打开的文件格式不对！"},
    };
    for (const Case& c : cases) {
        Project p;
        const QString file = c.make(p);
        EXPECT_FALSE(p.open(file)) << c.name;
        EXPECT_EQ(p.lastMessage(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(p.db.isOpen()) << c.name;
        // An entry called '../evil' unpacked into the work folder would land one level higher, in
        // the scratch folder, which is where this looks.
        EXPECT_FALSE(QFileInfo::exists(p.G.gWorkDir + "/../evil")) << c.name;
        // This case gives two messages, and lastMessage sees just the second. The first speaks of
        // damaged content, and value(0) reads it without failing on an empty list.
        if (QString(c.name) == "wrong password") {
            EXPECT_EQ(p.prompts.messages().value(0), "投标文件部份内容已被损害！");
        }
    }
}

// The recovery copy is found by name: the package's base name with .bak. After Yes the package
// itself must be byte for byte the copy, so what is opened is the restored file and not the copy
// in its place.
TEST(ProjectPackage, DamagedPackageIsRecoveredFromItsCopyOnYes)
{
    Project p;
    const QString good = p.pack("r.tkzj", {{"p.db", p.fixtureDb()}, {"filelistkzj.xml", kManifestKzj}});
    QFile::copy(good, p.dir.file("r.bak"));
    writeFile(good, "PK broken");
    p.prompts.queueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_TRUE(p.open(good)) << p.lastMessage().toStdString();
    EXPECT_EQ(p.prompts.shown().front().text, "打开当前文件错误,是否由备份文件自动恢复");
    EXPECT_EQ(sha256(good), sha256(p.dir.file("r.bak")));
}

// The recovery copy the open makes and the save copy are files of their
// own: a tool that rewrites the project file in place (cp) leaves them, and
// the next open recovers the project from the .bak.
TEST(ProjectPackage, RecoveryCopiesAreFilesOfTheirOwn)
{
    SUITE_REQUIRE_TOOL("cp");
    SUITE_REQUIRE_TOOL("stat");
    Project p;
    const QString file = p.pack("c.tkzj", {{"p.db", p.fixtureDb()}, {"filelistkzj.xml", kManifestKzj}});
    ASSERT_TRUE(p.open(file)) << p.lastMessage().toStdString();
    ASSERT_TRUE(p.roads.SavePackage(false));
    const QString bak = p.dir.file("c.bak"), saveCopy = p.dir.file("~c.bak");
    // stat -c %h prints the number of hard links. A copy made by linking would show 2, since it
    // would share its content with the package.
    auto links = [](const QString& f) { return runTool("stat", {"-c", "%h", f}).out.trimmed(); };
    EXPECT_EQ(links(bak), "1");
    EXPECT_EQ(links(saveCopy), "1");
    const QByteArray bakBefore = sha256(bak), saveCopyBefore = sha256(saveCopy);
    p.roads.EndProject();
    writeFile(p.dir.file("damaged"), "PK damaged by a download tool");
    // cp onto an existing file rewrites that file in place instead of replacing it. A hard-linked
    // copy would therefore take on the damage together with the package, which the two hashes
    // below would show.
    ASSERT_EQ(runTool("cp", {p.dir.file("damaged"), file}).exitCode, 0);
    EXPECT_EQ(sha256(bak), bakBefore);
    EXPECT_EQ(sha256(saveCopy), saveCopyBefore);
    p.prompts.queueAnswer(platform::Prompter::Answer::Yes);
    ASSERT_TRUE(p.open(file)) << p.lastMessage().toStdString();
    EXPECT_EQ(sha256(file), bakBefore);
}

// Damaged databases inside sound packages of every kind the two programs
// open: refused with the damaged-file message before anything is written
// beside the package, so the package and its recovery copy keep every byte
// (cmp). An edit file offers its sound copy, which No declines and Yes takes.
TEST(ProjectPackage, DamagedDatabasesAreRefusedBeforeTheRecoveryCopyIsTouched)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    SUITE_REQUIRE_TOOL("cmp");
    struct Kind {
        const char* ext;
        bool tenderEdition;
    };
    struct Fault {
        const char* name;
        const char* sql;   // run by sqlite3 on the fixture; null: a 0-byte database
    };
    // Every kind meets every fault with both answers, 3 x 3 x 2 = 18 opens. The .vel kind needs
    // the tender edition, and .zbqdwj is the one kind that gets no offer of recovery.
    const Kind kinds[] = {{"tkzj", false}, {"vel", true}, {"zbqdwj", false}};
    // The faults differ in what finds them: a missing table, a file with no content, and a schema
    // where ZT_FBFXQD_ZYID is given the root page of ZT_QTXX_ZYID. In the last one two schema
    // entries share one b-tree, so plain reads go on working and the integrity check has to
    // notice.
    const Fault faults[] = {
        {"dropped table", "DROP TABLE M_HLB;"},
        {"0-byte database", nullptr},
        {"integrity check fails",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage="
         "(SELECT rootpage FROM sqlite_master WHERE name='ZT_QTXX_ZYID') WHERE name='ZT_FBFXQD_ZYID';"},
    };
    // cmp ends with 0 just for identical files. A missing file gives another exit code and so
    // counts as different, which means a deleted package or copy fails the test as well.
    const auto cmpEqual = [](const QString& a, const QString& b) {
        return runTool("cmp", {a, b}).exitCode == 0;
    };
    for (const Kind& k : kinds) {
        const bool list = QString(k.ext) == "zbqdwj";
        for (const Fault& f : faults) {
            for (const auto answer : {platform::Prompter::Answer::No, platform::Prompter::Answer::Yes}) {
                const std::string name = std::string(k.ext) + ", " + f.name + (answer == platform::Prompter::Answer::Yes ? ", yes" : ", no");
                SCOPED_TRACE(name);
                Project p(k.tenderEdition);
                if (list)
                    p.G.gWorkMode = cost::wmControlPrice;
                const QString damagedDb = p.dir.file("damaged.db");
                const QByteArray good = p.fixtureDb(list);
                // Stays empty but not null for the fault without SQL, so pack writes a 0-byte p.db
                // instead of leaving the file out.
                QByteArray dbBytes = "";
                if (f.sql) {
                    writeFile(damagedDb, good);
                    ASSERT_EQ(runTool("sqlite3", {damagedDb, f.sql}).exitCode, 0);
                    dbBytes = readFile(damagedDb);
                    if (QString(f.name) == "integrity check fails") {
                        // Still reads: only the integrity check finds it.
                        EXPECT_EQ(sql(damagedDb, "SELECT count(*) FROM ZT_XMXX"), "2");
                        const ToolResult check = runTool("sqlite3", {damagedDb, "PRAGMA integrity_check"});
                        // Checks the fixture rather than the program. Whether sqlite3 reports the
                        // damage as text or stops with an error code, the result differs from
                        // "ok"; if it were "ok", this case would be testing an undamaged database.
                        EXPECT_NE(check.exitCode == 0 ? check.out.trimmed() : QByteArray("failed"), "ok");
                    }
                }
                // Package and recovery copy are built by the same function and differ in the
                // database alone, so a refusal cannot come from the manifest or the section file.
                const auto files = [&](const QByteArray& db) {
                    if (list)
                        return QList<QPair<QString, QByteArray>>{
                            {"p.db", db},
                            {"s.xml", R"(<ZT_BDXX WJLX="1" BJBZ="1"/>)"},
                            {"filelistzbwj.xml",
                             R"(<ANNEX><FILE WJLB="201" WJM="s.xml"/><FILE WJLB="204" WJM="p.db"/></ANNEX>)"}};
                    return QList<QPair<QString, QByteArray>>{{"p.db", db}, {"filelistkzj.xml", kManifestKzj}};
                };
                const QString file = p.pack(QString("x.") + k.ext, files(dbBytes));
                // The last good package as its recovery copy.
                p.pack("x.bak", files(good));
                // Both files are set aside before the open, because the comparison needs their
                // bytes from before the program had a chance to touch them.
                QFile::copy(file, p.dir.file("package.before"));
                QFile::copy(p.dir.file("x.bak"), p.dir.file("bak.before"));
                // For tender lists the queued answer stays unused, as no question is put to the
                // user. That is why both answers must give the same outcome for them.
                p.prompts.queueAnswer(answer);
                const bool opened = p.open(file);
                const bool offered = !p.prompts.shown().empty()
                                     && p.prompts.shown().front().text == "打开当前文件错误,是否由备份文件自动恢复";
                // A sound x.bak lies beside the package for all three kinds, so a missing offer
                // for a list comes from its kind and not from a missing copy.
                EXPECT_EQ(offered, !list);
                if (list || answer == platform::Prompter::Answer::No) {
                    EXPECT_FALSE(opened);
                    // A list's database that does not open is refused as its
                    // connection failing; an edit file counts as damaged.
                    EXPECT_EQ(p.lastMessage(), list ? "连接数据库出错！不能打开文件！" : "招标文件格式错误或已损坏,无法打开!");
                    if (list) {
                        EXPECT_EQ(p.prompts.shown().back().caption, "提示");
                    }
                    EXPECT_FALSE(p.db.isOpen());
                    EXPECT_TRUE(cmpEqual(file, p.dir.file("package.before")));
                } else {
                    // Recovered: the package is its copy again, and opens.
                    EXPECT_TRUE(opened) << p.lastMessage().toStdString();
                    EXPECT_TRUE(cmpEqual(file, p.dir.file("bak.before")));
                    EXPECT_EQ(sql(p.G.gWorkDir + "/" + p.G.gProjectDbName, "PRAGMA integrity_check"), "ok");
                }
                // Stands outside the two branches because the copy must stay unchanged in each
                // outcome, including when it has just been used to restore the package.
                EXPECT_TRUE(cmpEqual(p.dir.file("x.bak"), p.dir.file("bak.before")));
            }
        }
    }

    // A recovery copy whose own database is damaged is not offered.
    Project p;
    const QString file = p.pack("y.tkzj", {{"p.db", ""}, {"filelistkzj.xml", kManifestKzj}});
    p.pack("y.bak", {{"p.db", ""}, {"filelistkzj.xml", kManifestKzj}});
    QFile::copy(p.dir.file("y.bak"), p.dir.file("bak.before"));
    EXPECT_FALSE(p.open(file));
    // Comparing the whole list shows that the refusal was the one thing said: a recovery question
    // would have appeared as a second message.
    EXPECT_EQ(p.prompts.messages(), QStringList{"招标文件格式错误或已损坏,无法打开!"});
    EXPECT_TRUE(cmpEqual(p.dir.file("y.bak"), p.dir.file("bak.before")));
}

TEST(ProjectPackage, TenderListBecomesAFreshProject)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    Project p;
    const QString list = p.pack("l.zbqdwj", {{"l.db", p.fixtureDb(true)},
                                             {"s.xml", R"(<ZT_BDXX WJLX="1" BJBZ="1"/>)"},
                                             {"filelistzbwj.xml", R"(<ANNEX><FILE WJLB="201" WJM="s.xml"/>
                                                 <FILE WJLB="204" WJM="l.db"/></ANNEX>)"}});
    // The file fixtureDb(true) wrote on the way to its bytes. It holds exactly what was packed as
    // l.db, so it serves as the reference for the comparison.
    const QString listDb = p.dir.file("fixture1.db");
    ASSERT_TRUE(p.open(list)) << p.lastMessage().toStdString();
    // An opened list does not become the project's file. With the name empty, the save further
    // down has to ask for a place and cannot write over the list.
    EXPECT_TRUE(p.G.gProjectFile.isEmpty());
    p.db.close();
    const QString work = p.G.gWorkDir + "/l.db";
    const QString attach = QString("ATTACH '%1' AS l; ").arg(listDb);
    for (const char* family : {"M_", "ZT_"}) {
        for (const char* t : {"BDXX", "BDXX_BCB", "XMXX", "ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD", "HLB", "CJHZB",
                              "QTXMQD", "QTXX", "XMTZB"}) {
            const QString table = QString(family) + t;
            // The list's unnamed section row is filtered out in this direction because it must not
            // arrive. The opposite comparison has no such filter, so an unnamed row that did
            // arrive would be reported there.
            const QString where = QString(t) == "BDXX" ? " WHERE BDMC <> ''" : "";
            // EXCEPT works in one direction, so two queries are needed: this one finds list rows
            // missing from the project, the next finds project rows the list does not have. A
            // count of 0 in both means the same set of rows in the table.
            EXPECT_EQ(sql(work, attach + QString("SELECT count(*) FROM (SELECT * FROM l.%1%2 EXCEPT SELECT * FROM main.%1)")
                                             .arg(table, where)),
                      "0")
                << table.toStdString();
            EXPECT_EQ(sql(work, attach + QString("SELECT count(*) FROM (SELECT * FROM main.%1 EXCEPT SELECT * FROM l.%1)")
                                             .arg(table)),
                      "0")
                << table.toStdString();
        }
        // The MXB tables are left out of the comparison above because they must be empty in the
        // new project, whatever the list contains.
        EXPECT_EQ(sql(work, QString("SELECT count(*) FROM %1MXB").arg(family)), "0");
    }
    EXPECT_EQ(sql(work, "SELECT count(*) FROM ZT_BDXX WHERE ID = 99"), "0");

    // Saving asks for an edit file and never writes into the list.
    const QString listSum = sha256(list);
    p.db.open(work);
    // The chosen path has no extension. The save adds .tkzj, which the next lines check in the
    // globals and on disk.
    p.prompts.queuePath(p.dir.file("new"));
    ASSERT_TRUE(p.roads.SavePackage(false));
    EXPECT_EQ(p.G.gProjectFile, p.dir.file("new.tkzj"));
    EXPECT_TRUE(QFileInfo(p.dir.file("new.tkzj")).isFile());
    EXPECT_EQ(sha256(list), listSum);
}

namespace {

// The codes sample imported into the open project; its kept copy becomes
// the project's source file.
bool importCodes(Project& p)
{
    cost::exchange::ImportProgress progress;
    cost::exchange::StandardImport run(p.db, p.prompts, progress);
    const auto out = run.run(fixturePath(QStringLiteral("exchange/codes.tstb")), cost::exchange::ImportMode::Bid,
                             p.G.gWorkDir, p.G.gSourceYdbName);
    // The name is taken over just on success, so after a failed import the project still points to
    // its earlier source file. Saving and reopening depend on it to keep the exchange file with
    // the project.
    if (out.imported)
        p.G.gSourceYdbName = out.keptName;
    return out.imported;
}

// XH of the rows that hold the sample's codes, in the sample's order.
QString codes(const QString& db)
{
    // Gives three lines, one per table, with the codes of a table joined by blanks. The inner
    // queries fix the order; in the last one "ZYID IS NULL" is 0 for rows of a unit project and 1
    // for the others, so the rows without a unit come last.
    return sql(db, "SELECT group_concat(XH, ' ') FROM (SELECT XH FROM ZT_ZYXX ORDER BY ZYID) UNION ALL "
                   "SELECT group_concat(XH, ' ') FROM (SELECT XH FROM ZT_ZYFYMXB WHERE FYLB IN (25,21) ORDER BY SXH) "
                   "UNION ALL SELECT group_concat(XH, ' ') FROM (SELECT XH FROM ZT_CJHZB WHERE XH IS NOT NULL "
                   "ORDER BY ZYID IS NULL, BZ1)");
}

// The leading zeros are the point of this value. A column that turns codes into numbers would give
// 1 for 001 and 4130141 for 04130141, which is what the older database below shows.
const QString kSampleCodes = QStringLiteral("001 0\n0 011707001001\n04130141 001 0");

} // namespace

// The codes pass through three places where they could become numbers: the import, the packed
// database, and the open that reads it back. EndProject before the second open makes sure the
// result comes from the package and not from the old work folder.
TEST(ProjectPackage, CodesKeepTheirZerosThroughImportSaveAndReopen)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    Project p;
    const QString file = p.pack("c.tkzj", {{"p.db", p.fixtureDb()}, {"filelistkzj.xml", kManifestKzj}});
    ASSERT_TRUE(p.open(file)) << p.lastMessage().toStdString();
    ASSERT_TRUE(importCodes(p)) << p.prompts.messages().join('|').toStdString();
    ASSERT_TRUE(p.roads.SavePackage(false));
    p.roads.EndProject();
    ASSERT_TRUE(p.open(file)) << p.lastMessage().toStdString();
    EXPECT_EQ(codes(p.G.gWorkDir + "/p.db"), kSampleCodes);
}

// Databases made before kept the numbers: opened, they take the template's
// layout, and the package's kept exchange file gives the zeros back.
TEST(ProjectPackage, OlderDatabasesAreBroughtUpToDateWhenOpened)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    Project p;
    const QString old = p.dir.file("old.db");
    dbfixture::ProjectFixture::createFirstTemplate(old);
    {
        sqlite::Connection c(old);
        dbfixture::ProjectFixture::fill(c);
    }
    // Opened through the connection and not through the roads, so the database keeps its first
    // layout and the import really loses the zeros. The work folder is made by hand because no
    // package open has created it, and the import puts its kept file there.
    p.db.open(old);
    QDir().mkpath(p.G.gWorkDir);
    ASSERT_TRUE(importCodes(p));
    p.db.close();
    // Confirms the starting point: the zeros are gone. Without this the check after the open could
    // pass on a database that had not lost anything.
    ASSERT_EQ(codes(old), "1 0\n0 11707001001\n4130141 1 0");
    // Read into memory now, since the same work folder is used by the open that follows.
    const QByteArray kept = readFile(p.G.gWorkDir + "/" + p.G.gSourceYdbName);

    // With the kept file: every code as the file has it.
    const QString withSource = p.pack("s.tkzj", {{"p.db", readFile(old)},
                                                 {"k.tstb", kept},
                                                 {"filelistkzj.xml", R"(<ANNEX><FILE WJLB="204" WJM="p.db"/>
                                                     <FILE WJLB="203" WJM="k.tstb"/></ANNEX>)"}});
    // The 203 entry leads the open to the kept exchange file, from which the codes are restored. A
    // user_version of 2 shows that the database was also brought to the newer layout.
    ASSERT_TRUE(p.open(withSource)) << p.lastMessage().toStdString();
    EXPECT_EQ(codes(p.G.gWorkDir + "/p.db"), kSampleCodes);
    EXPECT_EQ(sql(p.G.gWorkDir + "/p.db", "PRAGMA user_version"), "2");
    p.roads.EndProject();

    // Without one the digits cannot come back: the numbers stay, as text.
    const QString without = p.pack("n.tkzj", {{"p.db", readFile(old)}, {"filelistkzj.xml", kManifestKzj}});
    ASSERT_TRUE(p.open(without)) << p.lastMessage().toStdString();
    EXPECT_EQ(codes(p.G.gWorkDir + "/p.db"), "1 0\n0 11707001001\n4130141 1 0");
    // The layout is updated even with no source to read from: the values look the same as before,
    // but are now stored as text, so codes entered later can keep their zeros.
    EXPECT_EQ(sql(p.G.gWorkDir + "/p.db", "SELECT DISTINCT typeof(XH) FROM ZT_ZYXX"), "text");
}

TEST(ProjectPackage, FailedSaveKeepsTheEarlierPackage)
{
    Project p;
    const QString file = p.pack("k.tkzj", {{"p.db", p.fixtureDb()}, {"filelistkzj.xml", kManifestKzj}});
    ASSERT_TRUE(p.open(file));
    // The steps of a whole save; the last is the package's rename.
    platform::filefault::arm(1 << 30);
    ASSERT_TRUE(p.roads.SavePackage(false));
    // The first arm uses a number far beyond what a save needs, so nothing fails and the steps are
    // merely counted. Arming with this count then makes the last step fail, the rename, when the
    // new package is already written but not yet in place.
    const long steps = platform::filefault::steps();
    platform::filefault::arm(0);
    // Taken after the successful save, as that one rewrote the file. An earlier hash would not
    // match even if the failed saves left the package alone.
    const QByteArray before = sha256(file);
    struct Fault {
        const char* name;
        std::function<void()> arm;
        std::function<void()> disarm;
        QString said;   // after "保存文件出错！"
    };
    const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
    const Fault faults[] = {
        {"rename fails", [&] { platform::filefault::arm(steps); }, [] { platform::filefault::arm(0); },
         "原因：磁盘读写错误"},
        {"database gone", [&] { QFile::rename(p.G.gWorkDir + "/p.db", p.G.gWorkDir + "/q.db"); },
         [&] { QFile::rename(p.G.gWorkDir + "/q.db", p.G.gWorkDir + "/p.db"); }, "原因：工作文件夹中没有工程数据库文件"},
        // The folder refuses the new package (the probe afterwards too).
        {"folder refuses", [&] { platform::filefault::arm(steps); platform::folderfault::failNextProbe(EACCES); },
         [] { platform::filefault::arm(0); }, "不能写入文件夹（没有写入权限或只读）：" + folder},
        {"disk full", [&] { platform::filefault::arm(steps); platform::folderfault::failNextProbe(ENOSPC); },
         [] { platform::filefault::arm(0); }, "文件夹所在的磁盘空间不足：" + folder},
    };
    // The fault is lifted before the checks so that it cannot reach into them or the next round.
    // In each case the message must name its own cause, the package must keep its bytes, and gBusy
    // must be false again, as after a successful save.
    for (const Fault& f : faults) {
        p.prompts.clear();
        f.arm();
        EXPECT_FALSE(p.roads.SavePackage(true)) << f.name;
        f.disarm();
        EXPECT_EQ(p.lastMessage(), "保存文件出错！\r\n" + f.said) << f.name;
        EXPECT_EQ(sha256(file), before) << f.name;
        EXPECT_FALSE(p.G.gBusy) << f.name;
    }
    // The same project has to save normally afterwards, which shows that four failures in a row
    // left nothing behind that blocks a later save.
    EXPECT_TRUE(p.roads.SavePackage(false));
}

TEST(ProjectPackage, BidHandBackWritesTheOutputAndNeedsTheHost)
{
    Project p;
    const QString file = p.pack("b.tkzj", {{"p.db", p.fixtureDb()}, {"filelistkzj.xml", kManifestKzj}});
    ASSERT_TRUE(p.open(file));
    // In bid mode the result goes to gParamOutTbwj instead of the opened package. The mode and
    // both paths are set after the open, so the open itself is the ordinary one.
    p.G.gWorkMode = cost::wmBid;
    p.G.gParamInZbwj = file;
    p.G.gParamOutTbwj = p.dir.file("out.tkzj");
    int notified = 0;
    p.roads.notifyHost = [&] { ++notified; };
    ASSERT_TRUE(p.roads.SavePackage(true));
    // With no host window set, the output is written and the call returns true, yet the message
    // says the save failed, because the result could not be handed back. A caller must not take
    // the return value as proof that the host was told.
    EXPECT_EQ(p.lastMessage(), "保存失败！！！");
    EXPECT_TRUE(QFileInfo(p.G.gParamOutTbwj).isFile());
    p.G.gHostWnd = 7;
    p.prompts.clear();
    ASSERT_TRUE(p.roads.SavePackage(true));
    // The counter covers both saves, so 1 means the save without a host did not call notifyHost.
    // With a host there is no message either: the notice takes the place of the usual success
    // text.
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(p.prompts.messages().isEmpty());
}

// Bid mode with the composer's test host: the tender list opens as a fresh
// project, Save writes the output and tells the host (event 1); the output
// opened again for re-editing in place is not locked.
TEST(ProjectWindow, BidModeSaveWritesTheOutputAndTellsTheHost)
{
    SUITE_REQUIRE_TOOL("unzip");
    costtest::TestHost host(QStringLiteral("ack"));
    ASSERT_NE(host.channel, 0);
    costtest::WorkbenchEnvironment env;
    Project p;
    const QString list = p.pack("l.zbqdwj", {{"l.db", p.fixtureDb(true)},
                                             {"s.xml", R"(<ZT_BDXX WJLX="1" BJBZ="1"/>)"},
                                             {"filelistzbwj.xml", R"(<ANNEX><FILE WJLB="201" WJM="s.xml"/>
                                                 <FILE WJLB="204" WJM="l.db"/></ANNEX>)"}});
    const QString out = p.dir.file("o.tkzj");
    const QString listSum = sha256(list);
    {
        cost::Tfrm_ztKzj w(cost::quarvelEdition());
        w.hostPolling = {40, 25};
        // The three parameters are the list to open, the output to write and the host's channel.
        // The paths carry a leading blank, which must not become part of the name: the checks
        // below look for the output at the path without it.
        w.FormCreate({" " + list, " " + out, QString::number(host.channel)});
        w.G.gDbTemplateFile = p.G.gDbTemplateFile;   // the fixture's template
        // With -1 the open takes the file handed over instead of asking for one. The value is used
        // up by the open, so it has to be set again before the next.
        w.dlgOpen1Tag = -1;
        w.act0_OpenExecute();
        ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
        ASSERT_TRUE(w.act0_SaveExecute(true));
        // The record itself is the link tests' business.
        EXPECT_TRUE(host.lineStartingWith("message").startsWith("message velDefMessage_Quarvel 0 1 record "));
        EXPECT_EQ(env.prompts->messages(), QStringList());
        EXPECT_EQ(sha256(list), listSum);
        ASSERT_TRUE(QFileInfo(out).isFile());
        EXPECT_EQ(runTool("unzip", {"-P", common::PackagePassword(), "-t", out}).exitCode, 0);
    }
    // Re-editing the output in place: it opens, and nothing holds it.
    cost::Tfrm_ztKzj again(cost::quarvelEdition());
    again.hostPolling = {40, 25};
    // Input and output are the same path here, as when a finished bid is edited again. The first
    // window is already destroyed at this point, so a lock found below could come just from this
    // one.
    again.FormCreate({" " + out, " " + out, QString::number(host.channel)});
    again.dlgOpen1Tag = -1;
    again.act0_OpenExecute();
    ASSERT_EQ(again.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // flock with LOCK_NB returns at once, and 0 means no one else holds a lock. Locks belong to
    // the opened file and not to the process, so one held by the window in this same process would
    // be noticed too.
    EXPECT_EQ(::flock(f.handle(), LOCK_EX | LOCK_NB), 0);
}

// A sound package whose database is damaged: refused as a damaged file,
// nothing left open, and the recovery copy of the last good package kept.
TEST(ProjectWindow, DamagedDatabaseSaysSoAndLeavesNothingOpen)
{
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    const QString src = dir.file("src");
    QDir().mkpath(src);
    QByteArray damaged(8192, '\0');
    // The text has 15 characters and replaces 16 bytes; the zero that follows completes the
    // 16-byte header SQLite looks for. The file is thus taken for a database at first, and fails
    // when it is read.
    damaged.replace(0, 16, "SQLite format 3");   // a header, then nothing a reader can use
    writeFile(src + "/p.db", damaged);
    writeFile(src + "/filelistkzj.xml", kManifestKzj);
    const QString file = dir.file("d.tkzj");
    ASSERT_TRUE(ziplayer::writeArchive(file, src, {"p.db", "filelistkzj.xml"}, {}, common::PackagePassword()).ok());
    writeFile(dir.file("d.bak"), "the last good package");

    cost::Tfrm_ztKzj w(cost::quarvelEdition());
    w.FormCreate({file});
    w.G.gOpenFileName = file;
    w.dlgOpen1Tag = -1;
    w.act0_OpenExecute();
    // A single message also means that no recovery was offered: d.bak is plain text and not a
    // package. Its content is compared below to show it was not replaced by the damaged file.
    EXPECT_EQ(env.prompts->messages(), QStringList{"招标文件格式错误或已损坏,无法打开!"});
    EXPECT_EQ(env.prompts->shown().empty() ? QString() : env.prompts->shown().back().caption, "错误");
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);
    EXPECT_FALSE(w.dataModule().conSDB.isOpen());
    EXPECT_TRUE(w.G.gProjectFile.isEmpty());
    EXPECT_TRUE(w.G.gProjectDbName.isEmpty());
    EXPECT_EQ(readFile(dir.file("d.bak")), "the last good package");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(::flock(f.handle(), LOCK_EX | LOCK_NB), 0);   // not held
    // Closing gives up the lock taken in the line above, so that quarvel-run below does not meet a
    // lock held by the test itself.
    f.close();

    // The command-line road tells the same and ends without aborting.
    const ToolResult run = runTool(QStringLiteral(QUARVEL_RUN), {"open", file});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(run.out).count("招标文件格式错误或已损坏,无法打开!"), 1) << run.out.toStdString();
}

// The window's roads: an open shows the tree, Close saves an edit file
// without asking, and Quit answered "not saved" saves before it closes.
TEST(ProjectWindow, OpenShowsTheTreeAndCloseAndQuitSave)
{
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    const QString file = fixturePackage(dir, "w.tkzj");

    cost::Tfrm_ztKzj w(cost::quarvelEdition());
    w.FormCreate({file});
    // Name and tag are set before each open, because closing the project empties the name and an
    // open uses up the tag.
    const auto openIt = [&] {
        w.G.gOpenFileName = file;
        w.dlgOpen1Tag = -1;
        w.act0_OpenExecute();
    };
    openIt();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
    QTreeWidgetItem* root = w.cxTreeList1->topLevelItem(0);
    EXPECT_EQ(root->text(0), "城南学校改扩建工程");
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "教学楼");
    EXPECT_EQ(root->child(0)->childCount(), 2);
    EXPECT_EQ(root->child(1)->childCount(), 1);
    EXPECT_EQ(root->child(1)->child(0)->text(1), "3");

    // A second open is refused while one is open.
    w.act0_OpenExecute();
    EXPECT_EQ(env.prompts->messages().last(), "同时只能打开一个文件！");

    const QByteArray before = sha256(file);
    env.prompts->clear();
    w.act0_closeExecute();
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);
    EXPECT_TRUE(env.prompts->messages().isEmpty()) << env.prompts->messages().join('|').toStdString();
    // Nothing was edited, so the changed hash is the sign that Close did save: a newly written
    // package differs in its bytes even with the same content.
    EXPECT_NE(sha256(file), before);
    EXPECT_TRUE(w.G.gProjectFile.isEmpty());

    openIt();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1);
    const QByteArray reopened = sha256(file);
    // No means "not yet saved", so the window saves and then closes. The changed hash and the
    // empty tree below check both halves.
    env.prompts->queueAnswer(platform::Prompter::Answer::No);
    EXPECT_TRUE(w.quitRoad());
    EXPECT_EQ(env.prompts->shown().front().text, "您是否已经保存或已经生成投标清单文件？");
    EXPECT_NE(sha256(file), reopened);
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);
}

// Close after a failed save: the project stays unless the user ends it
// knowingly, and then its work is kept aside, told, and opens again. Quit
// answered "saved" after a failed save is asked again.
TEST(ProjectWindow, AFailedSaveKeepsTheProjectOrItsWork)
{
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    const QString file = fixturePackage(dir, "c.tkzj");

    cost::Tfrm_ztKzj w(cost::quarvelEdition());
    w.FormCreate({});
    w.G.gOpenFileName = file;
    w.dlgOpen1Tag = -1;
    w.act0_OpenExecute();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
    platform::filefault::arm(1L << 30);
    ASSERT_TRUE(w.act0_SaveExecute(false));
    const long steps = platform::filefault::steps();
    // An edit that exists just in the work database. It lets the test tell the saved package from
    // the kept one, and it must turn up again when the kept package is opened.
    w.dataModule().conSDB.execute("UPDATE ZT_XMXX SET XMMC = '改过的名称' WHERE XMID = 1");
    const QByteArray before = readFile(file);

    // Close: the save fails, the question answered no: all stays.
    env.prompts->clear();
    platform::filefault::arm(steps);
    env.prompts->queueAnswer(platform::Prompter::Answer::No);
    w.act0_closeExecute();
    // Switched off directly after the close, so that the reading of the package and the following
    // steps run without the fault.
    platform::filefault::arm(0);
    ASSERT_EQ(env.prompts->messages().size(), 2) << env.prompts->messages().join('|').toStdString();
    EXPECT_EQ(env.prompts->messages().at(0), "保存文件出错！\r\n原因：磁盘读写错误");
    EXPECT_TRUE(env.prompts->messages().at(1).startsWith("保存失败，仍要关闭吗？"));
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 1);
    EXPECT_TRUE(w.dataModule().conSDB.isOpen());
    EXPECT_EQ(readFile(file), before);

    // Quit answered "saved": the failed save is not forgotten.
    env.prompts->clear();
    // Two questions come, so two answers are queued: Yes claims the work is saved, and No declines
    // to quit after the warning about the failed save. quitRoad then returns false and the project
    // stays open.
    env.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    env.prompts->queueAnswer(platform::Prompter::Answer::No);
    EXPECT_FALSE(w.quitRoad());
    ASSERT_EQ(env.prompts->messages().size(), 2);
    EXPECT_TRUE(env.prompts->messages().at(1).startsWith("保存失败，仍要退出吗？"));
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 1);

    // Close again: the save asks where (nothing chosen), and yes ends the
    // project with its work kept in the documents folder (the project's own
    // lies in the temp folder, which is no place to keep it).
    env.prompts->clear();
    // Just the answer to the question is queued and no path, so the save dialog ends with nothing
    // chosen. That counts as a failed save and leads to the question, which Yes answers.
    env.prompts->queueAnswer(platform::Prompter::Answer::Yes);
    w.act0_closeExecute();
    const QStringList said = env.prompts->messages();
    ASSERT_EQ(said.size(), 3) << said.join('|').toStdString();
    EXPECT_EQ(env.prompts->shown().at(0).kind, "save");
    EXPECT_TRUE(said.at(1).startsWith("保存失败，仍要关闭吗？"));
    // The message has the folder on its second line, and section takes that line out. The folder's
    // name is decided by the program, so the test has to learn it from here.
    const QString kept = said.at(2).section('\n', 1, 1);
    EXPECT_EQ(QFileInfo(kept).path(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/未保存的工程");
    EXPECT_EQ(said.at(2), "未保存的工程已保留在文件夹：\n" + kept + "\n可用“打开”打开其中的“c.tkzj”继续工作。");
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);
    EXPECT_FALSE(w.dataModule().conSDB.isOpen());
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(QDir(kept).entryList(QDir::Files), QStringList{"c.tkzj"});
    // The program goes on with an empty work folder of its own.
    EXPECT_EQ(QDir(w.G.gWorkDir).entryList(QDir::Files), QStringList{});
    EXPECT_TRUE(QFileInfo(w.G.gExportDir).isDir());

    // The kept package opens with the change.
    env.prompts->clear();
    w.G.gOpenFileName = kept + "/c.tkzj";
    w.dlgOpen1Tag = -1;   // as the start timer hands over a file: each open takes it once
    w.act0_OpenExecute();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->child(0)->text(0), "改过的名称");
    // Its save asks where rather than writing back into the kept folder.
    env.prompts->clear();
    const QString elsewhere = dir.file("d.tkzj");
    env.prompts->queuePath(elsewhere);
    EXPECT_TRUE(w.act0_SaveExecute(true));
    ASSERT_FALSE(env.prompts->shown().empty());
    EXPECT_EQ(env.prompts->shown().front().kind, "save");
    EXPECT_EQ(w.G.gProjectFile, elsewhere);
    EXPECT_TRUE(QFileInfo(elsewhere).isFile());
    w.act0_closeExecute();
    // The kept folder lies in the documents location and not in the test's scratch folder, so it
    // is not removed with it and has to be deleted here.
    QDir(QFileInfo(kept).path()).removeRecursively();
}

TEST(ProjectWindow, NewProjectSavesAndOpensAgain)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    costtest::WorkbenchEnvironment env;
    ScratchDir dir;
    cost::Tfrm_ztKzj w(cost::quarvelEdition());
    w.FormCreate({});
    // The old template must go first, since QFile::copy does not write over an existing file and
    // would leave the window with its own template.
    QFile::remove(w.G.gDbTemplateFile);
    QFile::copy(cached("template.sdb", [](const QString& f) { dbfixture::ProjectFixture::createTemplate(f); }),
                w.G.gDbTemplateFile);
    // An empty builder is refused and nothing is made.
    w.askNewProject = [](QString* name, QString* builder) {
        *name = "河畔小学扩建";
        builder->clear();
        return true;
    };
    w.act0_NewExecute();
    EXPECT_EQ(env.prompts->messages().last(), "工程名称或者建设单位不能为空！");
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);
    w.askNewProject = [](QString* name, QString* builder) {
        *name = "河畔小学扩建";
        *builder = "河畔区教育局";
        return true;
    };
    w.act0_NewExecute();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->text(0), "河畔小学扩建");
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->text(1), "1");
    EXPECT_FALSE(w.G.gBusy);

    const QString db = w.G.gWorkDir + "/" + w.G.gProjectDbName;
    // In SQLite, joining with || gives NULL as soon as one part is NULL, and sqlite3 would print
    // an empty line. The expected text therefore also shows that the empty XMBH is stored as empty
    // text; the same goes for ZBR in the next query.
    EXPECT_EQ(sql(db, "SELECT BZBBH||'|'||BZMC||'|'||XMBH||'|'||XMMC||'|'||JSDW||'|'||WJLX||'|'||JSMS FROM TS_BIAODUAN"),
              "2.2|Tarnesse省建设工程造价数据交换标准||河畔小学扩建|河畔区教育局|1|0");
    EXPECT_EQ(sql(db, "SELECT ZBR||'|'||RJTGS||'|'||RJMC||'|'||RJBB FROM TS_ZBXX"), "|VEL|DUNMEREMB01|1.0.0.1");
    EXPECT_EQ(sql(db, "SELECT group_concat(LB) FROM (SELECT LB FROM ZT_QTXX WHERE ZYID = 0 ORDER BY LB)"), "1,2");

    // Single projects by hand: from the section and from a sibling.
    w.cxTreeList1->setCurrentItem(w.cxTreeList1->topLevelItem(0));
    // The first call starts from the section. The second starts from a sibling and must still add
    // its project under the section, not below the first one: two children, numbered 1 and 2.
    w.act1_XJDXGCExecute();
    w.act1_XJDXGCExecute();
    ASSERT_EQ(w.cxTreeList1->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->child(1)->text(1), "2");
    EXPECT_EQ(sql(db, "SELECT group_concat(XMID||':'||XH) FROM (SELECT * FROM ZT_XMXX ORDER BY XH)"), "1:1,2:2");
    // A unit project: a cancelled kind adds nothing.
    w.cxTreeList1->setCurrentItem(w.cxTreeList1->topLevelItem(0)->child(0));
    // The window asks for the kind through this function, so the test can answer in place of a
    // dialog. deNull is the answer of a cancelled choice and must not leave a row behind.
    w.askUnitKind = [] { return int(cost::deNull); };
    w.act1_XJDWGCExecute();
    EXPECT_EQ(sql(db, "SELECT count(*) FROM ZT_ZYXX"), "0");
    w.askUnitKind = [] { return int(cost::deRV2016AZ); };
    w.act1_XJDWGCExecute();
    EXPECT_EQ(sql(db, "SELECT XMID||':'||ZYID||':'||ZYMC||':'||DEMC FROM ZT_ZYXX"), "1:1:安装:RV2016AZ");

    env.prompts->queuePath(dir.file("n"));
    w.act0_SaveExecute(true);
    EXPECT_EQ(env.prompts->messages().last(), "保存成功！");
    const QString saved = dir.file("n.tkzj");
    EXPECT_EQ(w.G.gProjectFile, saved);
    w.act0_closeExecute();
    EXPECT_EQ(w.cxTreeList1->topLevelItemCount(), 0);

    w.G.gOpenFileName = saved;
    w.dlgOpen1Tag = -1;
    w.act0_OpenExecute();
    ASSERT_EQ(w.cxTreeList1->topLevelItemCount(), 1) << env.prompts->messages().join('|').toStdString();
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->text(0), "河畔小学扩建");
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(w.cxTreeList1->topLevelItem(0)->child(0)->childCount(), 1);
    EXPECT_EQ(sql(w.G.gWorkDir + "/" + w.G.gProjectDbName, "SELECT XMMC FROM TS_BIAODUAN"), "河畔小学扩建");
}

// Deleting a single project removes its unit projects' rows from every
// table of the cascade, and a failure inside leaves every row.
TEST(ProjectNodes, DeleteCascadeIsAllOrNothing)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString path = dir.file("p.db");
    QFile::copy(cached("project.db", [](const QString& f) { dbfixture::ProjectFixture::create(f); }), path);
    const QString counts =
        "SELECT (SELECT count(*) FROM ZT_XMXX)||','||(SELECT count(*) FROM ZT_ZYXX)||','||"
        "(SELECT count(*) FROM ZT_ZYFYB)||','||(SELECT count(*) FROM ZT_ZYFYMXB)||','||"
        "(SELECT count(*) FROM ZT_FBFXQD)||','||(SELECT count(*) FROM ZT_HLB)||','||(SELECT count(*) FROM ZT_MXB)||','||"
        "(SELECT count(*) FROM ZT_CJHZB)||','||(SELECT count(*) FROM ZT_QTXMQD)||','||(SELECT count(*) FROM ZT_QTXX)";
    const QString before = sql(path, counts);

    // The trigger breaks the cascade at the second unit project's ZT_QTXX rows. RAISE(ABORT) takes
    // back just the statement it occurs in, so rows deleted by earlier statements return only if
    // DeleteNodes runs the whole cascade in one transaction.
    sql(path, "CREATE TRIGGER boom BEFORE DELETE ON ZT_QTXX WHEN OLD.ZYID = 2 BEGIN SELECT RAISE(ABORT, 'boom'); END");
    {
        sqlite::Connection db(path);
        EXPECT_ANY_THROW(cost::DeleteNodes(db, "1", {"1", "2"}));
    }
    EXPECT_EQ(sql(path, counts), before);

    sql(path, "DROP TRIGGER boom");
    // Adds three counts into one number: the deleted project itself, HLB rows without their FBFXQD
    // row, and MXB rows without their HLB row. None of them can be negative, so 0 means all three
    // are 0.
    const QString orphans =
        "SELECT (SELECT count(*) FROM ZT_XMXX WHERE XMID = 1)+(SELECT count(*) FROM ZT_HLB WHERE ZMID NOT IN "
        "(SELECT ZMID FROM ZT_FBFXQD))+(SELECT count(*) FROM ZT_MXB WHERE HLID NOT IN (SELECT HLID FROM ZT_HLB))";
    // Built as a chain of "+(...)" terms, which is why the queries put "SELECT 0" in front. It
    // adds up the rows units 1 and 2 have in seven tables; it must not be 0 before the delete, or
    // the 0 afterwards would prove nothing.
    QString unitRows;
    for (const char* t : {"ZYXX", "ZYFYB", "ZYFYMXB", "FBFXQD", "CJHZB", "QTXMQD", "QTXX"})
        unitRows += QString("+(SELECT count(*) FROM ZT_%1 WHERE ZYID IN (1, 2))").arg(t);
    const QString unit3 = "SELECT (SELECT count(*) FROM ZT_FBFXQD WHERE ZYID = 3)||','||"
                          "(SELECT count(*) FROM ZT_HLB WHERE ZMID IN (SELECT ZMID FROM ZT_FBFXQD WHERE ZYID = 3))";
    const QString keptBefore = sql(path, unit3);
    EXPECT_NE(sql(path, "SELECT 0" + unitRows), "0");
    {
        sqlite::Connection db(path);
        cost::DeleteNodes(db, "1", {"1", "2"});
        // Id 1 has just become free, yet the new project gets 3. A deleted project's number is not
        // given to the next one here.
        EXPECT_EQ(cost::NewSingleProject(db, 2), 3);
    }
    EXPECT_EQ(sql(path, orphans), "0");
    EXPECT_EQ(sql(path, "SELECT 0" + unitRows), "0");
    EXPECT_EQ(sql(path, unit3), keptBefore);
}

TEST(ProjectNodes, UnitKindsFollowTheChoiceTable)
{
    using namespace cost;
    // specialty x edition -> DEMC|ZYMC|ZYDM
    const QStringList expected = {
        "RV2008JZ|建筑|01000000",   "RV2016JZZS|建筑装饰|01000000", "RV2008ZS|装饰|02000000",
        "RV2016JZZS|建筑装饰|01000000", "RV2008AZ|安装|03000000",   "RV2016AZ|安装|03000000",
        "RV2008SZ|市政|04000000",   "RV2016SZ|市政|04000000",       "RV2008YLLH|园林|05000000", "||",
    };
    // The list runs through both editions of a specialty before the next, so the position is
    // specialty * 2 + edition: specialty 3 with edition 1 is entry 7, RV2016SZ. Specialty 4 has no
    // kind for edition 1, which gives three empty fields and so "||".
    QStringList got;
    for (int specialty = 0; specialty < 5; ++specialty)
        for (int edition = 0; edition < 2; ++edition) {
            const TUnitKind k = unitKind(chooseUnitKind(specialty, edition));
            got << k.DEMC + "|" + k.ZYMC + "|" + k.ZYDM;
        }
    EXPECT_EQ(got, expected);
}

// The four ways of a new unit project's default rows, against the rows the
// tables prescribe; the id check writes nothing.
TEST(ProjectNodes, NewUnitProjectDefaultRowsByWay)
{
    SUITE_REQUIRE_TOOL("sqlite3");
    ScratchDir dir;
    const QString path = dir.file("p.db");
    QFile::copy(cached("template.sdb", [](const QString& f) { dbfixture::ProjectFixture::createTemplate(f); }), path);
    // Counts the template's rows of one set, so the expected numbers follow the template. The
    // cases are filled in before a unit project is added to the database.
    const auto setCount = [&](int lx) { return sql(path, QString("SELECT count(*) FROM DWGCXXHZ WHERE LX = %1").arg(lx)); };
    struct Case {
        cost::TZyxx_DEType kind;
        const char* code;
        QString fyb;          // ZYFYB rows
        QString mxb;          // ZYFYMXB rows by FYLB "34,331,332,333,21"
        // For example "7|0|" means seven rows, none with BZ3 set, and no unit in row 3; count(BZ3)
        // skips NULL, which makes the middle number meaningful.
        const char* qtxm;     // QTXMQD: count|rows with BZ3|JLDW of XH 3
        const char* measure;  // DJ of XH 2 and DW of XH 1 of the measure rows
    };
    // The code together with the kind picks the way, and with it the template set: -1, -3, -103 or
    // -102. For the first case each expected number is the template's count in set -2 plus the
    // fixed rows 2, 1, 1, 1 and 9, so three template rows of kind 34 would make the first number
    // 5.
    const Case cases[] = {
        // The 2008 way also copies set -2, whose kinds add to the fixed rows.
        {cost::deRV2008JZ, "DUNMEREMB01", setCount(-1),
         sql(path, "SELECT group_concat(n) FROM (SELECT (SELECT count(*) FROM DWGCXXHZ WHERE LX = -2 AND FYLB = k) + f AS n "
                   "FROM (SELECT 34 AS k, 2 AS f UNION ALL SELECT 331, 1 UNION ALL SELECT 332, 1 UNION ALL SELECT 333, 1 "
                   "UNION ALL SELECT 21, 9))"),
         "7|7|项", "0.1018|"},
        {cost::deRV2016AZ, "DUNMEREMB01", setCount(-3), "2,1,1,1,6", "7|0|", "1.0|项"},
        {cost::deRV2016AZ, "TSDTMB02", setCount(-103), "2,1,1,1,0", "7|7|项", "|"},
        {cost::deRV2016AZ, "TSDTMB01", setCount(-102), "0,0,0,0,0", "0|0|", "|"},
    };
    sqlite::Connection db(path);
    for (const Case& c : cases) {
        // All four unit projects go into the same database, one after the other. The queries
        // therefore filter by the returned id, and rows of an earlier case cannot count for a
        // later one.
        const qint64 id = cost::NewUnitProject(db, c.code, 1, 1, c.kind);
        const QString z = QString::number(id);
        // BJBZ and the length of GUID are part of the condition, so a row with a wrong mark or a
        // missing id lowers the count and fails the comparison.
        EXPECT_EQ(sql(path, "SELECT count(*) FROM ZT_ZYFYB WHERE ZYID = " + z + " AND BJBZ = 2 AND length(GUID) = 32"),
                  c.fyb) << c.code;
        QStringList mxb;
        // The order has to be the same as in the expected strings, since the numbers are compared
        // as one joined text.
        for (int fylb : {34, 331, 332, 333, 21})
            mxb << sql(path, QString("SELECT count(*) FROM ZT_ZYFYMXB WHERE ZYID = %1 AND FYLB = %2").arg(z).arg(fylb));
        EXPECT_EQ(mxb.join(','), c.mxb) << c.code << " " << int(c.kind);
        EXPECT_EQ(sql(path, "SELECT count(*)||'|'||count(BZ3)||'|'||ifnull((SELECT JLDW FROM ZT_QTXMQD WHERE ZYID = " + z +
                                " AND XH = 3),'') FROM ZT_QTXMQD WHERE ZYID = " + z),
                  c.qtxm) << c.code;
        EXPECT_EQ(sql(path, "SELECT ifnull((SELECT DJ FROM ZT_ZYFYMXB WHERE ZYID = " + z +
                                " AND FYLB = 21 AND MC LIKE '%费%' AND XH = 2 AND GUID IS NOT NULL AND length(GUID) = 32),'')||'|'||"
                                "ifnull((SELECT DW FROM ZT_ZYFYMXB WHERE ZYID = " + z + " AND FYLB = 21 AND XH = 1 AND FYBM = '011707001001'),'')"),
                  c.measure) << c.code;
    }
    const QString before = sql(path, "SELECT count(*) FROM ZT_ZYFYMXB");
    // Wrong ids come back as a returned text and not as an exception, so a caller has to look at
    // the result. An id of -1 is refused with both ids in the message, while "x", which is no
    // number, gives a different one; the row count shows that neither call wrote anything.
    EXPECT_EQ(cost::InsertDWGCXXHZMRX(db, "DUNMEREMB01", "1", "-1"), "单项工程ID或者单位工程ID值错误！_1_-1");
    EXPECT_EQ(cost::InsertDWGCXXHZMRX(db, "DUNMEREMB01", "x", "1"), "插入单位工程信息汇总数据出错！_x");
    EXPECT_EQ(sql(path, "SELECT count(*) FROM ZT_ZYFYMXB"), before);
}
