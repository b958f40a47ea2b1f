#include "bid/FormRegistry.h"

#include <QByteArray>

#include <memory>

namespace {

std::vector<RegisteredFormMaker>& registeredForms()
{
    static std::vector<RegisteredFormMaker> forms;
    return forms;
}

} // namespace

void RegisterForm(const QString& className, std::function<QObject*()> make, std::function<void()> clear)
{
    // The class names live as long as the program: keep one copy of each.
    static std::vector<std::unique_ptr<QByteArray>> names;
    names.push_back(std::make_unique<QByteArray>(className.toLatin1()));
    registeredForms().push_back({names.back()->constData(), std::move(make), std::move(clear)});
}

const std::vector<RegisteredFormMaker>& RegisteredForms()
{
    return registeredForms();
}
