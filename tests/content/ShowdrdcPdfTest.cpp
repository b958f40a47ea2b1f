// The view-file dialog in its one-file mode.

#include "content/Unit_ShowdrdcPdf.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

// One dialog object is shown three times with different files, to prove that nothing from an
// earlier show remains. The helper writes PDFs with a known number of pages; the writer starts on
// page one, so a new page is needed only from the second on.
QString writePdf(const suite::test::ScratchDir& dir, const QString& name, int pages)
{
    const QString file = dir.file(name);
    QPdfWriter writer(file);
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(100, 100, QString::number(i + 1));
    }
    return file;
}

} // namespace

TEST(ShowdrdcPdf, EveryShowStartsFromAnEmptyViewer)
{
    suite::test::ScratchDir dir;
    const QString first = writePdf(dir, "a.pdf", 1);
    const QString second = writePdf(dir, "b.pdf", 3);
    Tfrm_showdrdcPDf f;
    f.FCKBZ = 2;
    const struct {
        QString file;
        bool remove;
        // Expected page count. The last show names a file deleted just before it, so 0 proves that
        // the 3 pages of the previous show are gone.
        int pages;
    } shows[] = {{first, false, 1}, {second, false, 3}, {first, true, 0}};
    for (const auto& s : shows) {
        if (s.remove)
            QFile::remove(s.file);
        f.FckPdfFile = s.file;
        f.show();
        EXPECT_EQ(f.document()->pageCount(), s.pages) << s.file.toStdString();
        EXPECT_FALSE(f.RzPanel21->isVisible());
        EXPECT_EQ(f.RzSplitter1->sizes().value(0), 0);
        f.hide();
    }
    EXPECT_EQ(f.windowTitle(), "查看文件");
}
