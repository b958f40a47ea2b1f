// The bill PDF taken out of a bill package made by outside tools (zip -P
// with the package password), good and bad.

#include "tests/boqhand/BoqHandFixture.h"

#include <QDirIterator>

using namespace boqhandtest;

namespace {

// Always lists the database as kind 204, then one kind-207 entry per name, so an empty list gives
// a manifest without a PDF. Names go in unescaped and must not hold quotes, ampersands or angle
// brackets.
QByteArray manifest(const QStringList& pdfNames)
{
    QByteArray x = "<ANNEX><FILE WJLB=\"204\" NRMC=\"db\" WJM=\"project.db\"/>";
    for (const QString& n : pdfNames)
        x += "<FILE WJLB=\"207\" NRMC=\"pdf\" WJM=\"" + n.toUtf8() + "\"/>";
    return x + "</ANNEX>";
}

// One package to build and what must come of it. The table fills the fields by position, so a new
// field belongs at the end or every row has to change. A false ok with an empty message means that
// the call fails silently.
struct Package {
    const char* name;
    const char* fileName;       // the package's name (its extension decides the manifest)
    QStringList pdfEntries;     // kind-207 entries of the manifest
    QStringList files;          // files packed beside the manifest
    bool withManifest = true;
    bool wrongPassword = false;
    bool damage = false;        // bytes of the packed data changed
    // A third value, "blocked", adds a file and then an entry that needs a folder of the same
    // name.
    const char* extra = "";     // "dotdot": an entry "../escaped.pdf"; "link": the manifest as a link
    QString message;            // what the user is told ("" for none)
    bool ok = false;
};

} // namespace

// Builds each package with zip, spoils it as its row asks, and calls getQuarvelPdf() on it.
// Besides the result and the message it checks what is left on disk, since a failed call may leave
// neither a target file nor temporary ones.
TEST(QuarvelPdf, PackagesGoodAndBad)
{
    SUITE_REQUIRE_TOOL("zip");
    SUITE_REQUIRE_TOOL("python3");
    const QString damaged = QStringLiteral("文件部份内容已被损害！");
    // Some rows differ in a small point. "two pdf entries" packs both listed files and gets a
    // message, while "first pdf missing" lists two but packs just the second and fails without
    // one. "no manifest kind" does contain filelisttbwj.xml, so its message comes from the
    // package's extension and not from the content.
    const Package packages[] = {
        {"taken", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "", {}, true},
        {"work file manifest", "a.tkzj", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "", {}, true},
        {"wrong extension", "a.zip", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "", QStringLiteral("解压投标清单文件出错！"), false},
        {"no manifest kind", "a.投标清单文件", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "",
         QStringLiteral("投标清单文件格式内部错误,不存在filelist.xml文件!"), false},
        {"wrong password", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, true, true, false, "", damaged, false},
        {"damaged entry", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, true, false, true, "", damaged, false},
        {"no manifest", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, false, false, false, "",
         QStringLiteral("投标清单文件格式内部错误,不存在filelist.xml文件!"), false},
        {"two pdf entries", "a.tbqdwj", {"bill.pdf", "bill2.pdf"}, {"bill.pdf", "bill2.pdf"}, true, false, false, "",
         QStringLiteral("投标清单文件格式错误,存在多个清单投标PDF文件！"), false},
        {"first pdf missing", "a.tbqdwj", {"gone.pdf", "bill.pdf"}, {"bill.pdf"}, true, false, false, "", {}, false},
        {"no pdf entry", "a.tbqdwj", {}, {"bill.pdf"}, true, false, false, "", {}, false},
        {"dot-dot entry", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "dotdot", damaged, false},
        {"link entry", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "link", damaged, false},
        {"entry that cannot be written", "a.tbqdwj", {"bill.pdf"}, {"bill.pdf"}, true, false, false, "blocked",
         QStringLiteral("解压文件失败！请查看临时文件是否被占用、或者重新启动电脑！\r\n["), false},
    };
    for (const Package& p : packages) {
        SCOPED_TRACE(p.name);
        // A new Bench per row gives an empty scratch folder and an empty message list, so no row
        // sees files or messages of the one before.
        Bench b{QString()};
        const QString src = b.scratch.file(QStringLiteral("src"));
        QDir().mkpath(src);
        const QString zipFile = b.scratch.file(QStringLiteral("pack/") + QString::fromUtf8(p.fileName));
        QDir().mkpath(QFileInfo(zipFile).path());
        // The manifest's name goes by the package's extension: .tkzj takes filelistkzj.xml. Every
        // other name here takes filelisttbwj.xml, also the two whose extension is refused, so that
        // the extension is the one thing wrong with them.
        const QString manifestName = QString::fromUtf8(p.fileName).endsWith(QLatin1String(".tkzj"))
                                         ? QStringLiteral("filelistkzj.xml")
                                         : QStringLiteral("filelisttbwj.xml");
        QStringList names;
        for (const QString& f : p.files) {
            // The file's own name is part of its content, so bill.pdf and bill2.pdf differ and a
            // mix-up would show in the byte comparison.
            suite::test::writeFile(src + QLatin1Char('/') + f, "%PDF-1.4 " + f.toUtf8());
            names << f;
        }
        if (p.withManifest && QLatin1String(p.extra) != QLatin1String("link")) {
            suite::test::writeFile(src + QLatin1Char('/') + manifestName, manifest(p.pdfEntries));
            names << manifestName;
        }
        // The real manifest lies outside the packed folder and is perfectly good, so the row can
        // fail just because the entry is a link.
        if (QLatin1String(p.extra) == QLatin1String("link")) {
            suite::test::writeFile(b.scratch.file(QStringLiteral("outside.xml")), manifest(p.pdfEntries));
            QFile::link(b.scratch.file(QStringLiteral("outside.xml")), src + QLatin1Char('/') + manifestName);
            names << manifestName;
        }
        const QString password = p.wrongPassword ? QStringLiteral("not the password") : common::PackagePassword();
        // -y stores a link as a link. Without it zip would follow the link and pack the manifest's
        // text, and the "link entry" row would become an ordinary good package.
        QStringList zipArgs{QStringLiteral("-q"), QStringLiteral("-y"), QStringLiteral("-P"), password, zipFile};
        // zip runs inside src, so the entries carry bare names such as bill.pdf, which is what the
        // manifest's WJM values refer to.
        const auto r = suite::test::runTool(QStringLiteral("zip"), zipArgs + names, {}, 60000, src);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Mode 'a' appends and keeps the entries zip has written. The order of the two new ones
        // matters: once "blocked" is unpacked as a file, the folder for blocked/inner.pdf cannot
        // be made. Python's zipfile writes them without encryption, beside the encrypted ones.
        if (QLatin1String(p.extra) == QLatin1String("blocked")) {
            // A file "blocked" and then an entry inside a folder of that name.
            const auto py = suite::test::runTool(
                QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys,zipfile; z=zipfile.ZipFile(sys.argv[1],'a'); z.writestr('blocked', b'x'); "
                                "z.writestr('blocked/inner.pdf', b'y'); z.close()"),
                 zipFile});
            ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
        }
        if (QLatin1String(p.extra) == QLatin1String("dotdot")) {
            // zip keeps no "../" in a name: the entry is added by hand.
            const auto py = suite::test::runTool(
                QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys,zipfile; zipfile.ZipFile(sys.argv[1],'a').writestr('../escaped.pdf', b'x')"),
                 zipFile});
            ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
        }
        // XOR with a nonzero constant is sure to change all 20 bytes, from 60 to 79, and keeps the
        // file's length, so the directory at the archive's end still points to the right places.
        // The range starts beyond the first entry's 30-byte fixed header and its 8-byte name,
        // bill.pdf, which end at 38.
        if (p.damage) {
            QByteArray bytes = suite::test::readFile(zipFile);
            for (int i = 60; i < 80; ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
            suite::test::writeFile(zipFile, bytes);
        }

        const QString target = b.file(QStringLiteral("resources/tb/out.pdf"));
        EXPECT_EQ(b.pages->getQuarvelPdf(zipFile, target), p.ok);
        const QStringList shown = b.prompter->messages();
        // The text after the bracket depends on the system, so just the beginning is compared,
        // together with the count of one message. The other rows compare the whole list.
        if (p.message.endsWith(QLatin1Char('[')))   // with the code and the system's text after it
            EXPECT_TRUE(shown.size() == 1 && shown.front().startsWith(p.message)) << shown.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_EQ(shown, p.message.isEmpty() ? QStringList{} : QStringList{p.message});
        // On success the target must equal the packed file byte for byte. On failure it must not
        // exist at all, so a half-written PDF would be caught as well.
        if (p.ok)
            EXPECT_EQ(suite::test::runTool(QStringLiteral("cmp"), {src + QStringLiteral("/bill.pdf"), target}).exitCode, 0);
        else
            EXPECT_FALSE(QFileInfo::exists(target));
        // Nothing stays in the temporary folder, nothing lands beside it.
        EXPECT_TRUE(QDir(b.tempDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // This is where "../escaped.pdf" would land if the entry were unpacked from a folder
        // directly inside the scratch folder.
        EXPECT_FALSE(QFileInfo::exists(b.scratch.file(QStringLiteral("escaped.pdf"))));
        EXPECT_FALSE(QFileInfo::exists(b.scratch.file(QStringLiteral("tmp/../escaped.pdf"))));
    }
}

// The bid bill file the cost workbench writes for its sample priced bid
// (quarvel-run generate tbqdwj): unzip tests it with the package password,
// and the bill PDF taken out is its kind-207 entry byte for byte, with the
// pages the page index ends on.
TEST(QuarvelPdf, TheWorkbenchsBidBillFileGivesItsPdf)
{
    // Both this and the tool check below come before any work, so a machine without the workbench
    // or the tools does not get as far as a misleading failure.
    if (!QFileInfo(QStringLiteral(QUARVEL_RUN)).isExecutable())
        SUITE_MISSING_PIECE("the cost workbench is not built");
    for (const char* tool : {"unzip", "pdfinfo", "cmp"})
        SUITE_REQUIRE_TOOL(tool);
    Bench b{QString()};
    const QString made = b.scratch.file(QStringLiteral("made"));
    const auto sample = suite::test::runTool(QStringLiteral(QUARVEL_RUN), {QStringLiteral("sample"), made});
    ASSERT_EQ(sample.exitCode, 0) << sample.err.toStdString();
    const QString bill = made + QStringLiteral("/bid.tbqdwj");
    // bid.sdb is a bare name: the program runs in the folder where the sample was made and finds
    // it there. The bill is given by its full path.
    const auto generated = suite::test::runTool(
        QStringLiteral(QUARVEL_RUN), {QStringLiteral("generate"), QStringLiteral("tbqdwj"), QStringLiteral("bid.sdb"), bill},
        {}, 300000, made);
    ASSERT_EQ(generated.exitCode, 0) << generated.out.toStdString() << generated.err.toStdString();
    // A zero exit code is not enough here. The program must also have reported the finished bill,
    // and its output is printed when it did not.
    ASSERT_TRUE(generated.out.contains("message: 成功生成投标清单文件！")) << generated.out.toStdString();

    const QString pw = common::PackagePassword();
    const auto tested = suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), pw, QStringLiteral("-t"), bill});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.toStdString();
    // -p sends the entry's bytes to standard output, so the manifest is read without unpacking
    // anything to disk.
    const QString manifest = QString::fromUtf8(
        suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), pw, bill, QStringLiteral("filelisttbwj.xml")}).out);
    // Works in two steps so that the order of the attributes does not matter: the first pattern
    // finds the whole FILE element of that kind, the second takes WJM out of it. For <FILE
    // WJLB="207" NRMC="pdf" WJM="bill.pdf"/> the result is bill.pdf. No such element gives an
    // empty string, and the first one wins if there are several.
    const auto wjmOf = [&](const char* kind) {
        const QRegularExpression entry(QStringLiteral("<FILE [^>]*WJLB=\"%1\"[^>]*>").arg(QLatin1String(kind)));
        return QRegularExpression(QStringLiteral("WJM=\"([^\"]+)\"")).match(entry.match(manifest).captured(0)).captured(1);
    };
    const QString pdfEntry = wjmOf("207"), indexEntry = wjmOf("208");
    // Both names go to unzip as entry patterns below. An empty one would select nothing useful, so
    // the test stops here and prints the manifest.
    ASSERT_FALSE(pdfEntry.isEmpty()) << manifest.toStdString();
    ASSERT_FALSE(indexEntry.isEmpty()) << manifest.toStdString();
    // The reference copy is taken out by unzip, not by the code under test, so the comparison
    // further down sets two independent readers against each other.
    const QString packed = b.scratch.file(QStringLiteral("packed.pdf"));
    suite::test::writeFile(packed, suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), pw, bill, pdfEntry}).out);

    const QString target = b.file(QStringLiteral("resources/tb/out.pdf"));
    ASSERT_TRUE(b.pages->getQuarvelPdf(bill, target)) << b.prompter->messages().join('|').toStdString();
    EXPECT_TRUE(b.prompter->messages().isEmpty());
    EXPECT_EQ(suite::test::runTool(QStringLiteral("cmp"), {packed, target}).exitCode, 0);
    const QString index = QString::fromUtf8(
        suite::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), pw, bill, indexEntry}).out);
    // The value is a number in quotes. The loop overwrites last at each match, so after 3, 7 and
    // 12 it holds 12, the page on which the index ends.
    const QRegularExpression hjys(QStringLiteral("\"HJYS\":\"(\\d+)\""));
    QString last;
    for (auto it = hjys.globalMatch(index); it.hasNext();)
        last = it.next().captured(1);
    ASSERT_FALSE(last.isEmpty()) << index.toStdString();
    const QString info = QString::fromUtf8(suite::test::runTool(QStringLiteral("pdfinfo"), {target}).out);
    // The newline after the number is part of the pattern. Without it a last page of 1 would also
    // match "Pages: 12".
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+") + last + QStringLiteral("\n")))) << info.toStdString();
    EXPECT_TRUE(QDir(b.tempDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
