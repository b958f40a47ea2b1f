/*
 * Keeps one program-wide client maker in a function-local static; registering replaces it, and
 * creation calls it or answers null while it is empty.
 */
#include "export/MobileCertClient.h"

namespace encpack {

namespace {

MobileCertClientFactory& factorySlot()
{
    static MobileCertClientFactory factory;
    return factory;
}

} // namespace

void setMobileCertClientFactory(MobileCertClientFactory factory)
{
    factorySlot() = std::move(factory);
}

std::unique_ptr<IMobileCertClient> makeMobileCertClient(platform::Prompter& prompter)
{
    return factorySlot() ? factorySlot()(prompter) : nullptr;
}

} // namespace encpack
