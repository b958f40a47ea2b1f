/*
 * Turns the command line, the work mode and the state of the tree into plain values a window can
 * apply, and prepares the work folder on disk. ApplyCommandLine sets the globals and returns what
 * the caller has to log or show. For the actions, a caller first resolves a visibility mode with
 * VisibilityModeAtShow or VisibilityModeAfterOpen and hands it, beside the work mode, to
 * ActionRule. That function finds an action by its position in WorkbenchActionNames, so the list
 * and the switch have to change together.
 */
#include "cost/shell/WorkbenchRules.h"

#include "common/velCommon.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace cost {

namespace {

QString lowerExtension(const QString& path)
{
    // The dot is sought in the file name alone, so "a.b/file" has no extension. The result keeps
    // its dot and is lower case ("X.ABC" gives ".abc"), so an entry of openExtensions has to be
    // written that way to match.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

struct ModeVisibility {
    bool gfxjc, sjxjy, sckzjwj, sctbwj, sczbwj;
};

// The default covers wmControlPrice and every value that is neither tender nor bid.
ModeVisibility visibilityFor(int mode)
{
    switch (mode) {
    case wmTender:
        return {true, false, false, false, true};
    case wmBid:
        return {true, true, false, true, false};
    default:
        return {true, true, true, false, false};
    }
}

} // namespace

qint64 ParseHostWnd(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // Digits only: a sign or an inner blank gives 0 before the conversion sees it.
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 10);
    // "4294967295" is the largest value taken; "4294967296" gives 0, the same result as an empty
    // text.
    return ok && v <= 0xFFFFFFFFULL ? qint64(v) : 0;
}

TCommandLineOutcome ApplyCommandLine(const QStringList& args, const TWorkbenchEdition& edition,
                                     TWorkbenchGlobals& g)
{
    TCommandLineOutcome out;
    if (args.isEmpty())
        return out;
    out.logLines << QStringLiteral("ParamCount: %1;Param:%2").arg(args.size()).arg(args.first());
    g.gOpenFileName = args.first().trimmed();
    // Both globals are set before the extension is judged. In an edition with bid mode a wrong
    // extension clears gOpenFileName again, while gParamInZbwj keeps the text.
    g.gParamInZbwj = g.gOpenFileName;
    const bool known = edition.openExtensions.contains(lowerExtension(g.gOpenFileName));
    if (!edition.hasBidMode) {
        // The tender edition keeps the name; the open refuses it later.
        if (!known)
            out.message = edition.wrongExtensionMessage;
        return out;
    }
    if (!known) {
        g.gOpenFileName.clear();
        out.message = edition.wrongExtensionMessage;
        return out;
    }
    // The number of arguments decides the mode, not their content: one gives wmControlPrice, two
    // or more give wmBid, even if the second is blank. The early returns above leave gWorkMode as
    // it was.
    g.gWorkMode = wmControlPrice;
    if (args.size() >= 2) {
        out.logLines << QStringLiteral("ParamStr2:") + args.at(1);
        g.gParamOutTbwj = args.at(1).trimmed();
        g.gWorkMode = wmBid;
        out.bidMode = true;
    }
    if (args.size() >= 3) {
        out.logLines << QStringLiteral("ParamStr3:") + args.at(2);
        g.gHostWnd = ParseHostWnd(args.at(2));
    }
    if (args.size() >= 4) {
        out.logLines << QStringLiteral("ParamStr4:") + args.at(3);
        g.gParamBxh = args.at(3).trimmed();
    }
    return out;
}

int VisibilityModeAtShow(const TWorkbenchEdition& edition, int mode)
{
    if (mode == wmTender || mode == wmControlPrice || mode == wmBid)
        return mode;
    return edition.showFallbackMode;
}

// Unlike the rule at show, this one ignores the edition: a mode other than control price or bid
// counts as tender.
int VisibilityModeAfterOpen(int mode)
{
    return mode == wmControlPrice || mode == wmBid ? mode : wmTender;
}

const QStringList& WorkbenchActionNames()
{
    // The position is the case number in ActionRule: act0_New is 0 and act1_DCBZSJ2 is 21.
    // Inserting a name in the middle shifts every later case.
    static const QStringList names = {
        QStringLiteral("act0_New"),      QStringLiteral("act0_Open"),     QStringLiteral("act0_Save"),
        QStringLiteral("act0_close"),    QStringLiteral("act0_gfxjc"),    QStringLiteral("act0_sjxjy"),
        QStringLiteral("act0_bbsc"),     QStringLiteral("act0_sckzjwj"),  QStringLiteral("act0_sctbwj"),
        QStringLiteral("act0_sczbwj"),   QStringLiteral("act0_quit"),     QStringLiteral("act0_update"),
        QStringLiteral("act1_XJDXGC"),   QStringLiteral("act1_XJDWGC"),   QStringLiteral("act1_SCJJ"),
        QStringLiteral("act1_Rename"),   QStringLiteral("act1_GCSX"),     QStringLiteral("act1_drbzsj_kv"),
        QStringLiteral("act1_DRBZSJ"),   QStringLiteral("act1_DCBZSJ"),   QStringLiteral("act1_DRBZSJ2"),
        QStringLiteral("act1_DCBZSJ2"),
    };
    return names;
}

TActionRule ActionRule(const QString& name, const TActionInputs& in)
{
    const bool open = !in.treeEmpty;
    const bool notBid = in.mode != wmBid;
    const ModeVisibility byMode = visibilityFor(in.visibilityMode);
    // Built from the name list on the first call and kept for the later ones.
    static const std::map<QString, int> index = [] {
        std::map<QString, int> m;
        for (int i = 0; i < WorkbenchActionNames().size(); ++i)
            m.emplace(WorkbenchActionNames().at(i), i);
        return m;
    }();
    const auto it = index.find(name);
    if (it == index.end())
        return {};
    // Each result is {enabled, visible}. With a loaded tree in bid mode, act0_New gives {false,
    // false} and act0_Save {true, true}.
    switch (it->second) {
    case 0: return {in.treeEmpty, notBid};                  // act0_New
    case 1: return {in.treeEmpty, notBid};                  // act0_Open
    case 2: return {open, true};                            // act0_Save
    case 3: return {open, notBid};                          // act0_close
    case 4: return {open, byMode.gfxjc};
    case 5: return {open, byMode.sjxjy};
    case 6: return {open, true};                            // act0_bbsc
    case 7: return {open, byMode.sckzjwj};
    case 8: return {open, byMode.sctbwj};
    case 9: return {open, byMode.sczbwj};
    case 10: return {true, true};                           // act0_quit
    case 11: return {in.hasUpdateUrl, false};               // act0_update: no button
    case 12: case 13: case 14: return {true, true};         // tree menu items
    case 15: case 16: return {true, false};                 // act1_Rename, act1_GCSX
    case 17: return {true, true};                           // act1_drbzsj_kv
    case 18: return {true, false};                          // act1_DRBZSJ
    case 19: return {open && !in.ydbxSourceKept, false};    // act1_DCBZSJ
    // Takes positions 20 and 21, and would also take a name appended to the list without a case of
    // its own. It is enabled exactly when case 19 is not, provided the tree is loaded.
    default: return {open && in.ydbxSourceKept, false};     // act1_DRBZSJ2, act1_DCBZSJ2
    }
}

QString PrepareWorkFolder(const QString& privateTemp, QString* error)
{
    const QString base = platform::joinPath(privateTemp, QStringLiteral("VELZT"));
    const QString workDir = platform::joinPath(base, QStringLiteral("KZJ"));
    // Checked from the outside in, so that nothing is made or deleted under a folder that was
    // refused.
    if (!platform::ensurePrivateFolder(privateTemp, error) || !platform::ensurePrivateFolder(base, error))
        return {};
    const QFileInfo old(workDir);
    // The link test comes first because exists() follows links and says false for one whose target
    // is gone.
    if (old.isSymLink())
        QFile::remove(workDir);     // the link goes, never what it names
    else if (old.exists()) {
        // Another user's folder in its place is refused, not emptied.
        if (!platform::ensurePrivateFolder(workDir, error))
            return {};
        velCommon::DeleteDirTree(workDir);
    }
    // A failed deletion is not reported: what is left must still be ours.
    if (!platform::ensurePrivateFolder(workDir, error))
        return {};
    // Made last, since the deletion above would have taken it along.
    if (!QDir().mkpath(platform::joinPath(workDir, QStringLiteral("dcml")))) {
        if (error)
            *error = QStringLiteral("cannot make %1/dcml").arg(workDir);
        return {};
    }
    return workDir;
}

} // namespace cost
