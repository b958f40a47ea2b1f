#pragma once
// The trading platform's tender-version service: is the opened tender file
// still the current version? Anything short of a clear answer from the
// platform (no address, no network, time-out, certificate refused, status
// other than 200, empty body) counts as current, so a missing network never
// keeps the bidder from working; a 200 answer that is not understood counts
// as outdated.

#include "common/ClientHelpers.h"

#include "common/OrlindeSettings.h"

#include <QString>

namespace opensave {

inline constexpr const char* kTenderVersionPath = "/ggzy/ananymous/zbwj/getZbwjbbh";
// Settings key and value naming the platform's address (https://host[:port]).
inline constexpr const char* kPlatformSettingsKey = common::kOrlindePlatformSection;
inline constexpr const char* kPlatformAddressValue = common::kPlatformUrlValue;

struct HttpTimeouts {
    int connectMs = 2000;
    int responseMs = 5000;
};

// True = the file may be used. Only https addresses are asked; the peer's
// certificate is checked.
bool velHttp_zbwjbbh(const QString& Aurl, const QString& Abid, const QString& Axmid,
                     const QString& Abbh, const QString& Apslb, const HttpTimeouts& timeouts = {});

// The platform address from the settings + kTenderVersionPath; empty when
// no address is set.
QString tenderVersionServiceUrl();

// Our own: the answer rule on a status and a body (for tests and the call).
bool tenderVersionAnswer(int httpStatus, const QByteArray& body);
using ClientHelpers::decodeHtmlEntities;

} // namespace opensave
