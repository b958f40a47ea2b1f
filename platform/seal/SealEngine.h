#pragma once
// The seal engine behind the PDF seal controls: opens a PDF, counts its
// seals, keeps the seals placed on it and saves a sealed copy. A seal is a
// widget annotation showing the token's seal picture and a signature field
// whose value is a detached CMS signature of the file. Each seal is one
// incremental update after the input's unchanged bytes, so signatures made
// earlier stay valid. The input is never written; the copy is made in a
// temporary file beside the output and renamed into place.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

namespace platform {

class SoftwareToken;

class SealEngine {
public:
    struct PendingSeal {
        int page = 0;
        QRectF rect;      // points, from the top left corner of the page as it shows
    };

    SealEngine();
    ~SealEngine();
    SealEngine(const SealEngine&) = delete;
    SealEngine& operator=(const SealEngine&) = delete;

    // A PDF that opens with an empty user password; one that needs a user
    // password, or is no PDF, or is damaged, fails with *error.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const;
    // Forgets the document and its pending seals.
    void close();
    QString path() const;

    int pageCount() const;
    // The page as it shows (crop box, turned by its rotation) in points.
    QSizeF pageSize(int page) const;

    // Signature fields that carry a value in the file.
    int savedSealCount() const;
    int pendingSealCount() const { return static_cast<int>(m_pending.size()); }
    int sealCount() const { return savedSealCount() + pendingSealCount(); }

    // False when the page does not exist or the rectangle is empty.
    bool placeSeal(int page, const QRectF& rect);
    const std::vector<PendingSeal>& pendingSeals() const { return m_pending; }
    void clearPendingSeals() { m_pending.clear(); }

    // Writes the input followed by one incremental update per pending seal,
    // each signed by the open token, to outPath. Without pending seals the
    // copy equals the input. On failure nothing stands at outPath that was
    // not there before.
    bool save(const QString& outPath, const SoftwareToken& token, QString* error = nullptr);

private:
    struct Doc;
    std::unique_ptr<Doc> m_doc;
    std::vector<PendingSeal> m_pending;
};

} // namespace platform
