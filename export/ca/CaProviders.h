#pragma once
// The two certificate adapters behind the encryption component's provider
// seam (export/EncProvider.h), and their installation as its factory.

#include "export/EncProvider.h"

namespace exportca {

// The adapter of a kind: TBJCAHTApp for the general kind, TSZCATSApp for
// the province's own. Its isOk() is false when the adapter's Create failed
// (after the adapter's message).
std::unique_ptr<encpack::IEncProvider> makeCaProvider(encpack::ProviderKind kind, platform::Prompter& prompter);

// Makes the encryption component use the adapters.
void installCaProviders();

} // namespace exportca
