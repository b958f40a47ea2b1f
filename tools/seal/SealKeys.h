#pragma once
// Which of the registered keys a seal tool seals with, and whether it may:
// chosen as the export chooses the supplier's key (the general client's
// certificate list for Sennick and Gossamy, the province's key login with
// its PIN for Tavrel), and refused before it seals when it is another
// holder's than the tender's supplier, as the export's key test refuses it.

#include "tools/seal/SealControl.h"

#include <QString>
#include <QStringList>

namespace seal {

enum class SealTool;

// The tender's supplier Orlinde names to the seal tool it starts
// (platform::kSealSupplierVariable); empty for a tool started without it,
// which judges no name.
QString tenderSupplierFromEnvironment();

// The chooser's answer for the registered key folders (several of them).
SealControl::KeyChoice chooseSealKey(SealTool tool, const QStringList& tokenFolders);

// "" when a key of that certificate subject may seal for the supplier (any
// key when no supplier is named); else what is said.
QString judgeSealKey(SealTool tool, const QString& supplier, const QString& subject);

} // namespace seal
