#pragma once
// Jobs of the outside PDF merge tool: the PdfUtil document of a two-file,
// list or final merge, its exact file bytes, and the job file on disk.

#include "model/sheets/MergePdfInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace model::sheets {

inline const QString kMergeProducer = QStringLiteral("vel.mergepdf");
inline const QString kFinalPageNoTemplate = QStringLiteral("第${pageNo}页 共${TotalPage}页");
// Deepest outline level that nests; deeper entries nest as this level.
constexpr int kMaxBookmarkLevel = 50;

// One subpackage or directory of the bid that went into the PDF.
struct OutlineEntry {
    int level = 0;             // 0 for the top
    QString title;
    int number = 0;            // running number within its level
    bool isPackage = false;    // a subpackage entry
    int packageOrdinal = 0;
    int firstPage = 0;         // content pages merged before it, from 0, without cover and contents
};

// "一、" for 1 up to "三十四、" for 34; "" otherwise.
QString chineseChapterNumber(int n);
// "（一）" up to "（三十六）"; "" otherwise.
QString chineseBracketNumber(int n);
// The bookmark title of an outline entry.
QString bookmarkName(const OutlineEntry& entry);

// A two-file merge: first then second into outFile.
model::MergePdfInfo::IXMLPdfUtil newTwoFileMergeJob(const QString& first, const QString& second,
                                                    const QString& outFile);
// A list merge; an empty list gives no MergeFiles element.
model::MergePdfInfo::IXMLPdfUtil newListMergeJob(const QStringList& files, const QString& outFile);

struct FinalMergeSettings {
    QStringList files;         // cover-and-contents file first when there is one
    QString outFile;
    QString waterMark;
    int skipPages = 0;         // pages of that cover-and-contents file
    QString password;          // bid-PDF password, or empty
    QString jym;               // identifier the bid PDF is recorded under
    std::optional<std::vector<OutlineEntry>> outline;   // no outline: no bookmarks at all
};
model::MergePdfInfo::IXMLPdfUtil newFinalMergeJob(const FinalMergeSettings& settings);

// Where each entry of an outline hangs: the index of its parent entry, or
// -1 for the top. A level-L entry goes under the nearest entry of a lower
// level added since the last entry of level L or above. Levels are clamped
// to 0..kMaxBookmarkLevel.
std::vector<int> outlineParents(const std::vector<OutlineEntry>& outline);

// "封面", "目录", then one bookmark per outline entry, placed by
// outlineParents. A level-L entry goes
// under the nearest bookmark of a lower level added since the last entry of
// level L or above; with none it becomes a top-level bookmark.
void addOutlineBookmarks(const model::MergePdfInfo::IXMLPdfUtil& job, const std::vector<OutlineEntry>& outline);

// The job file's bytes: UTF-8 without BOM, declaration and root on one line.
QByteArray mergeJobBytes(const model::MergePdfInfo::IXMLPdfUtil& job);

// A written job file. It lives in a private folder (0700) of its own,
// readable by the owner only (0600), and is removed with this object, so a
// password it carries never outlives the merge.
class MergeJobFile {
public:
    // Writes the job under tempRoot (the temp folder when empty) as
    // "<32 upper-case hex digits>.xml". nullptr and *error on failure.
    static std::unique_ptr<MergeJobFile> write(const model::MergePdfInfo::IXMLPdfUtil& job,
                                               QString* error = nullptr, const QString& tempRoot = {});
    ~MergeJobFile();
    MergeJobFile(const MergeJobFile&) = delete;
    MergeJobFile& operator=(const MergeJobFile&) = delete;

    QString path() const { return m_path; }
    // Leaves a failed job in place for inspection; a job carrying a
    // password is removed all the same.
    void keep();
    bool carriesPassword() const { return m_carriesPassword; }

private:
    MergeJobFile() = default;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    bool m_carriesPassword = false;
    bool m_keep = false;
};

} // namespace model::sheets
