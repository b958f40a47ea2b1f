#pragma once
// The progress window of the long workbench runs (the standard import, the
// generators): a stage bar, a bar over the units of one single project and
// two lines of text. It only shows an ImportProgress; the run drives it.

#include <QDialog>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace cost {

namespace exchange { class ImportProgress; }

class TfrmShowMessage : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShowMessage(QWidget* parent = nullptr);

    // Follows the progress from now on: each change repaints the window and
    // lets pending events through.
    void follow(exchange::ImportProgress& progress);
    // Shows the progress as it stands.
    void refresh(const exchange::ImportProgress& progress);

    QLabel* at2 = nullptr;
    QLabel* at3 = nullptr;
    QProgressBar* cxprgrsbr1 = nullptr;   // stages
    QProgressBar* cxprgrsbr2 = nullptr;   // units of one single project
    QStatusBar* rzstspn1 = nullptr;
    QStatusBar* rzstspn2 = nullptr;
};

} // namespace cost
