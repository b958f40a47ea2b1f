/*
 * Builds the XML job document for a PDF merge and holds it on disk while the merge needs it. Each
 * job builder starts from one common set of attributes and appends the source files; the final
 * merge then fills in more attributes and, given an outline, nested bookmarks. Nesting is settled
 * first as a list of parent indexes, from which the bookmarks are created in order. The job must
 * be complete before MergeJobFile::write, which saves a rendering of it at that moment.
 */
#include "model/sheets/MergeJob.h"

#include "common/ClientHelpers.h"
#include "model/XmlFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <array>

namespace model::sheets {

using namespace model::MergePdfInfo;

namespace {

// Valid for 0 to 99. A single ten gets no leading digit and a zero unit adds nothing: 10 gives
// "十", 20 gives "二十", 34 gives "三十四", and 0 gives an empty string.
QString chineseNumber(int n)
{
    static const char16_t* digits[] = {u"", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
    const int tens = n / 10;
    const int units = n % 10;
    QString out;
    if (tens > 1) out += QString::fromUtf16(digits[tens]);
    if (tens >= 1) out += QStringLiteral("十");
    out += QString::fromUtf16(digits[units]);
    return out;
}

QString forwardSlashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Every attribute is written, empty ones too, in this order.
IXMLPdfUtil newJob(const QString& outFile)
{
    IXMLPdfUtil job = NewPdfUtil();
    job->setoutFile(forwardSlashes(outFile));
    job->setwaterMark(QString());
    job->setpageNo(QString());
    job->setskipPages(QStringLiteral("0"));
    job->setPWD(QString());
    job->setJYM(QString());
    job->setAuthor(QString());
    job->setTitle(QString());
    job->setSubject(QString());
    job->setCreator(QString());
    job->setProducer(kMergeProducer);
    job->bookmarks();   // present in every job, ahead of MergeFiles
    return job;
}

void addFiles(const IXMLPdfUtil& job, const QStringList& files)
{
    // MergeFiles comes into being with its first path.
    for (const QString& f : files) job->MergeFiles()->Add(forwardSlashes(f));
}

IXMLBookmark addBookmark(const IXMLBookmark& parent, const IXMLPdfUtil& job, const QString& name, int page)
{
    // A null parent means the top level, directly under the job's bookmarks element.
    IXMLBookmark b = parent ? parent->Add() : job->bookmarks()->Add();
    b->setname(name);
    b->setpageNo(QString::number(page));
    b->setExtractFile(QString());
    return b;
}

} // namespace

QString chineseChapterNumber(int n)
{
    return n >= 1 && n <= 34 ? chineseNumber(n) + QStringLiteral("、") : QString();
}

QString chineseBracketNumber(int n)
{
    return n >= 1 && n <= 36 ? QStringLiteral("（") + chineseNumber(n) + QStringLiteral("）") : QString();
}

QString bookmarkName(const OutlineEntry& e)
{
    // A chapter that carries its own number ("第一章 …", "一、…") is not numbered twice.
    if (e.level <= 0) return ClientHelpers::Numbered(chineseChapterNumber(e.number), e.title);
    // Tested after level 0, so a package at the top is still numbered as a chapter. Deeper down,
    // ordinal 3 always gives "3." before the title, without going through Numbered.
    if (e.isPackage) return QString::number(e.packageOrdinal) + QLatin1Char('.') + e.title;
    if (e.level == 1) return ClientHelpers::Numbered(chineseBracketNumber(e.number), e.title);
    return ClientHelpers::Numbered(QString::number(e.number) + QLatin1Char('.'), e.title);
}

IXMLPdfUtil newTwoFileMergeJob(const QString& first, const QString& second, const QString& outFile)
{
    IXMLPdfUtil job = newJob(outFile);
    addFiles(job, {first, second});
    return job;
}

IXMLPdfUtil newListMergeJob(const QStringList& files, const QString& outFile)
{
    IXMLPdfUtil job = newJob(outFile);
    addFiles(job, files);
    return job;
}

IXMLPdfUtil newFinalMergeJob(const FinalMergeSettings& s)
{
    IXMLPdfUtil job = newJob(s.outFile);
    job->setwaterMark(s.waterMark);
    job->setpageNo(kFinalPageNoTemplate);
    job->setskipPages(QString::number(s.skipPages));
    job->setPWD(s.password);
    job->setJYM(s.jym);
    addFiles(job, s.files);
    // An outline that is present but empty still yields the cover and contents bookmarks; only an
    // unset one yields none.
    if (s.outline) addOutlineBookmarks(job, *s.outline);
    return job;
}

// Levels 0, 2, 1, 2 give parents -1, 0, 0, 2: the skipped level 1 is passed over for entry 1,
// while entry 3 finds entry 2. A parent's index is always lower than its child's.
std::vector<int> outlineParents(const std::vector<OutlineEntry>& outline)
{
    // The last entry placed at each level. Placing one forgets every deeper
    // level, so an entry never lands under an entry of an earlier chapter.
    std::array<int, kMaxBookmarkLevel + 1> last;
    last.fill(-1);
    std::vector<int> parents;
    parents.reserve(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        // Clamping also keeps the level a valid index into last.
        const int level = std::clamp(outline[i].level, 0, kMaxBookmarkLevel);
        int parent = -1;
        for (int up = level - 1; up >= 0 && parent < 0; --up) parent = last[size_t(up)];
        parents.push_back(parent);
        last[size_t(level)] = int(i);
        // With levels 0, 1, 0, 2 the second chapter clears last[1], so the final entry gets parent
        // 2 and not 1.
        for (int deeper = level + 1; deeper <= kMaxBookmarkLevel; ++deeper) last[size_t(deeper)] = -1;
    }
    return parents;
}

void addOutlineBookmarks(const IXMLPdfUtil& job, const std::vector<OutlineEntry>& outline)
{
    addBookmark(nullptr, job, QStringLiteral("封面"), 0);
    addBookmark(nullptr, job, QStringLiteral("目录"), 1);
    const std::vector<int> parents = outlineParents(outline);
    std::vector<IXMLBookmark> made(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) {
        // The parent comes earlier in the outline, so its bookmark has already been made.
        const IXMLBookmark parent = parents[i] < 0 ? IXMLBookmark() : made[size_t(parents[i])];
        made[i] = addBookmark(parent, job, bookmarkName(outline[i]), outline[i].firstPage);
    }
}

QByteArray mergeJobBytes(const IXMLPdfUtil& job)
{
    QByteArray bytes;
    xmlbind::renderXmlText(job->xml(), xmlbind::FileForm::compact(false), &bytes);
    return bytes;
}

// The caller owns the result and must keep it alive until the merge has read the file.
std::unique_ptr<MergeJobFile> MergeJobFile::write(const IXMLPdfUtil& job, QString* error, const QString& tempRoot)
{
    const QString root = tempRoot.isEmpty() ? QDir::tempPath() : tempRoot;
    std::unique_ptr<MergeJobFile> file(new MergeJobFile);
    // QTemporaryDir makes the folder with mkdtemp, owner-only.
    file->m_dir = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("mergejob-XXXXXX")));
    if (!file->m_dir->isValid()) {
        if (error) *error = file->m_dir->errorString();
        return nullptr;
    }
    // Read from the job itself, so the flag holds whichever builder made it.
    file->m_carriesPassword = !job->findAttribute(QStringLiteral("PWD")).value_or(QString()).isEmpty();

    const QByteArray bytes = mergeJobBytes(job);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QUuid::createUuid().toString(QUuid::Id128).toUpper() + QStringLiteral(".xml");
        QFile out(file->m_dir->filePath(name));
        // NewOnly refuses an existing file, in which case another name is tried; any other open
        // error ends the attempts. Passing the permissions here applies them at creation.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (out.exists()) continue;
            if (error) *error = out.errorString();
            return nullptr;
        }
        // Recorded before writing, because the destructor removes only a file whose path is set.
        file->m_path = out.fileName();
        // Flushing brings out a write error, such as a full disk, while it can still be reported.
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            if (error) *error = out.errorString();
            return nullptr;   // the destructor removes the partial file
        }
        return file;
    }
    if (error) *error = QStringLiteral("No free job file name");
    return nullptr;
}

MergeJobFile::~MergeJobFile()
{
    // A password overrides keep(). Otherwise keeping the file means keeping its folder too, hence
    // the auto-remove switch.
    if (m_keep && !m_carriesPassword) {
        if (m_dir) m_dir->setAutoRemove(false);
        return;
    }
    if (!m_path.isEmpty()) QFile::remove(m_path);
}

void MergeJobFile::keep() { m_keep = true; }

} // namespace model::sheets
