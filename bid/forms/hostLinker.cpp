/*
 * Passes a page's request on to the converter dialog: the static setters fill two function-local
 * statics that ShowRmb2Big reads on each call, so all ThostLinker objects share one dialog.
 */
#include "bid/forms/hostLinker.h"

#include "bid/forms/frmRMB.h"

#include <QLineEdit>
#include <QPointer>

#include <exception>

namespace {
constexpr int kEFail = static_cast<int>(0x80004005u);

ThostLinker::ModalShow& modalShow()
{
    static ThostLinker::ModalShow show;
    return show;
}

// A QPointer turns null when its window is destroyed, so a later ShowRmb2Big returns kEFail
// instead of touching a dead dialog.
QPointer<TfrmRMB>& rmbWindow()
{
    static QPointer<TfrmRMB> window;
    return window;
}
} // namespace

ThostLinker::ThostLinker(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("hostLinker"));
}

void ThostLinker::setModalShow(ModalShow show)
{
    modalShow() = std::move(show);
}

void ThostLinker::setRmbWindow(TfrmRMB* window)
{
    rmbWindow() = window;
}

int ThostLinker::ShowRmb2Big(const QString& rmb)
{
    try {
        TfrmRMB* frmRMB = rmbWindow();
        if (!frmRMB)
            return kEFail;
        const int result = modalShow() ? modalShow()() : frmRMB->exec();
        if (result == QDialog::Accepted) {
            bool ok = false;
            const double value = rmb.trimmed().toDouble(&ok);
            // " 12.5 " is put in as "12.50"; text that is no number becomes "0.00".
            frmRMB->edtSmall->setText(QString::number(ok ? value : 0.0, 'f', 2));
            frmRMB->btnX2DClick();
        }
        // Closing without OK also ends here, as success.
        return 0;
    } catch (const std::exception&) {
        return kEFail;
    } catch (...) {
        return kEFail;
    }
}
