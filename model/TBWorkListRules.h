#pragma once
// The work log's roads outside the binding: loading or creating it when a
// tender is opened (one work step per opening, with the computer's
// fingerprint), the entry a content store adds, the save, and the tests the
// verifier of a bid package applies.

#include "model/TBWorkList.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace model::TBWorkList {

// File name of the work log at the root of a work or packing folder.
inline constexpr const char* kWorkLogFileName = "TBWorkList.xml";

// What the machine identity routines report for this computer.
struct MachineFingerprint {
    QString cpuId;          // processor identity text
    QString diskSerial;     // hard-disk serial number text
    QString mac;            // adapters' MAC addresses joined by ";"
    QString ip;             // adapters' IP addresses, ";", public address
    QString fileVersion;    // file version of the running program
    QString osName;         // "Win7"... (the platform's stand-in name)
    QString machineGuid;    // machine GUID
    QString boardUuid;      // board UUID
    QString clientCode;     // client identification code of the installation
};

// Injected so that tests and callers decide where the values come from.
struct OpeningEnvironment {
    std::function<MachineFingerprint()> fingerprint;
    std::function<QDateTime()> now;    // local time; QDateTime::currentDateTime when unset
};

// Text bytes in the ANSI code page (GBK), standard Base64, one line.
QString fingerprintBase64(const QString& text);
// Local time as "yyyymmddhhnnss" (14 digits, 24-hour clock).
QString workLogTimeStamp(const QDateTime& time);

struct WorkLogOpening {
    IXMLTBWORK log;                 // root of the work log now open
    IXMLTBWORK_WORKITEM step;       // the work step of this opening (current step)
    QString fileName;               // workDir/TBWorkList.xml
    // "" loaded or created because none existed; "1" the file could not be
    // loaded; "2" the file was empty (the HASERR the new log carries).
    QString replacedBecause;
};

// Loads workDir/TBWorkList.xml, or creates a new work log from the
// project's ID and GYSBH when it is missing, empty (HASERR "2") or
// unreadable (HASERR "1"), then appends this opening's work step. Never
// fails: an unusable work log is replaced, and overwritten at the next save.
WorkLogOpening openWorkLog(const QString& workDir, const QString& projectId,
                           const QString& supplierNo, const OpeningEnvironment& env);

// One CONTENT entry at the end of the step's CONTENTS (created on the first
// store): TIME, ID, NRMC (empty), TYPE "1", PKGID and, with a lot, PKGNAME.
IXMLTBWORK_WORKITEM_CONTENTS_CONTENT addContentEntry(const IXMLTBWORK_WORKITEM& step,
                                                     const QString& contentId,
                                                     const QString& lotId,
                                                     const QDateTime& now);

// Writes the root over workDir/TBWorkList.xml in the readable saved form.
bool saveWorkLog(const IXMLTBWORK& log, const QString& workDir, QString* error = nullptr);

// Tests of a packed bid's work log: "" when it passes, else the message of
// the first failing test.
QString verifyWorkLog(const QString& packageDir, const QString& projectId,
                      const QString& supplierNo);

} // namespace model::TBWorkList
