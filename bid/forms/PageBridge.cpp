/*
 * Turns a page's click call into a queued linkActivated signal.
 */
#include "bid/forms/PageBridge.h"

#include <QMetaObject>

void TPageBridge::linkClicked(const QString& elementId, const QVariantMap& attributes)
{
    // Captured by value, because the lambda runs after this call has returned.
    QMetaObject::invokeMethod(
        this, [this, elementId, attributes] { Q_EMIT linkActivated(elementId, attributes); }, Qt::QueuedConnection);
}
