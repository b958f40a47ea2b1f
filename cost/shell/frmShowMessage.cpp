/*
 * Mirrors an ImportProgress in a modeless window with two text lines and two bars. follow hooks
 * the window to the progress object, whose change callback then runs refresh and the event loop's
 * pending work. refresh copies the whole state each time, so the window keeps no progress of its
 * own.
 */
#include "cost/shell/frmShowMessage.h"

#include "cost/model/StandardImport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace cost {

TfrmShowMessage::TfrmShowMessage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowMessage"));
    setWindowTitle(QStringLiteral("提示"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    const auto item = [&](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        layout->addWidget(w);
    };
    item(at2 = new QLabel(this), "at2");
    item(at3 = new QLabel(this), "at3");
    item(cxprgrsbr1 = new QProgressBar(this), "cxprgrsbr1");
    item(cxprgrsbr2 = new QProgressBar(this), "cxprgrsbr2");
    item(rzstspn1 = new QStatusBar(this), "rzstspn1");
    item(rzstspn2 = new QStatusBar(this), "rzstspn2");
    for (QStatusBar* pane : {rzstspn1, rzstspn2})
        pane->setSizeGripEnabled(false);
    for (QProgressBar* bar : {cxprgrsbr1, cxprgrsbr2})
        bar->setTextVisible(true);
    resize(420, 160);
}

void TfrmShowMessage::follow(exchange::ImportProgress& progress)
{
    // The callback holds both the window and the progress object by reference, so both must exist
    // for as long as it can be called. It replaces any callback set before.
    progress.changed = [this, &progress] {
        refresh(progress);
        QApplication::processEvents();
    };
}

void TfrmShowMessage::refresh(const exchange::ImportProgress& progress)
{
    if (!progress.shown) {
        hide();
        return;
    }
    at2->setText(progress.line1);
    at3->setText(progress.line2);
    rzstspn1->clearMessage();
    rzstspn2->clearMessage();
    // The range comes before the value because QProgressBar ignores a value outside its current
    // range.
    cxprgrsbr1->setRange(0, exchange::ImportProgress::kStages);
    cxprgrsbr1->setValue(progress.stage);
    cxprgrsbr1->setFormat(progress.stageText);
    // Set up only once a single project's units are known.
    if (progress.unitMaximum > 0) {
        cxprgrsbr2->setRange(0, progress.unitMaximum);
        cxprgrsbr2->setValue(progress.unitPosition);
        cxprgrsbr2->setFormat(progress.unitText);
    }
    if (!isVisible())
        show();
    // Paints at once instead of waiting for the event loop, which a long run may not reach soon.
    repaint();
}

} // namespace cost
