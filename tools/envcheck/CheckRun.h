#pragma once
// Hestrin's check run without its window: the Office probe and the ten
// certificate-authority probes, and the result grid they build. The run
// issues every change of the grid as a command; the window applies them on
// the main thread in issue order, and the tests apply them to a ResultGrid.

#include "common/OfficeProbe.h"

#include <QString>

#include <functional>
#include <vector>

namespace envcheck {

// Icons of cxImageList1.
enum Icon { IconPassed = 0, IconFailed = 1, IconExplains = 2, IconArrow = 3, IconNone = -1 };

// One change of the window.
struct GridCommand {
    enum Kind {
        InitGrid,        // InitResultGrid: one empty row, the first layout
        Layout,          // a run's layout: 6 columns, one empty row
        SetHeading,      // row: a heading, columns 2 and 3 merged, text
        AppendHeading,   // a new heading row at the end, text
        InsertChild,     // a child row inserted at row, text
        SetText,         // row: text
        SetIcon,         // row, column: icon
        SetSpan,         // row: the heading's node spans value rows
        EnableButton,    // value: 1 enabled, 0 disabled
        ActivityOn,      // FActivityIndicator_ZT := True
        ShowGrid,
        StopIndicator,   // the activity indicator stops its animation
        ArmTimerZt,      // Timer_zt enabled
    };
    Kind kind;
    int row = 0;
    int column = 0;
    int value = 0;
    QString text;
};

// A row as the tests and the window read it.
struct ResultRow {
    bool heading = false;
    QString text;
    int mark = IconNone;     // column 2
    int result = IconNone;   // column 4
    int span = 1;            // rows of a heading's node (itself and its children)
    bool operator==(const ResultRow&) const = default;
};

// The grid's state, built from commands.
class ResultGrid {
public:
    void apply(const GridCommand& command);
    const std::vector<ResultRow>& rows() const { return m_rows; }
    bool runLayout = false;          // widths of a run (not of InitResultGrid)
    bool buttonEnabled = true;
    bool gridVisible = false;
    bool indicatorAnimating = false;
    bool timerZtArmed = false;
    bool activityIndicatorZt = false;

private:
    std::vector<ResultRow> m_rows{ResultRow{}};
};

// Creates the component registered for a class id and frees it at once;
// true when that worked. Stands for the registry of components; a key store
// (the general client, the province's engine) counts when it holds a key the
// export can use.
using ComponentFactory = std::function<bool(const QString& classId)>;

// One certificate-authority probe of the table.
struct CaProbe {
    const char* name;        // the probe's routine
    const char* prefix;      // the authority's text prefix in the grid
    const char* firstLine;   // log lines
    const char* lastLine;
    bool lastLineNumbered;   // the result number follows the last line
    const char* classId;
    // The suite's own component that serves the authority's keys or seals
    // where the export reaches them (the general certificate client and
    // Gossamy's seal control for 北京, the province's key engine and
    // Tavrel's seal control for 深圳, which shares its seal component with
    // 湖北); null when none. Either component passes the probe.
    const char* suiteClassId = nullptr;
};
// The ten probes, sign/encrypt then PDF-seal for each authority in run order.
const std::vector<CaProbe>& caProbes();

class THestrinChecks {
public:
    // The test document, beside the program; the program's folder by default.
    QString testDocument;
    OfficeProbeOptions officeOptions = OfficeProbeOptions::environmentCheck();
    ComponentFactory createComponent;
    // Window changes, handed out on the worker thread.
    std::function<void(const GridCommand&)> post;
    // Shows a message on the main thread and returns once it is dismissed.
    std::function<void(const QString&)> showMessage;

    THestrinChecks();

    // One whole check run (worker thread).
    void RunChecks();

    int TestOfficeVBA(QString& AReason);
    int TestHncaSign_SM2(QString& AReason) { return probe(0, AReason); }
    int TestHncaSealPdf(QString& AReason) { return probe(1, AReason); }
    int TestXACAjjm(QString& AReason) { return probe(2, AReason); }
    int TestXACAPdf(QString& AReason) { return probe(3, AReason); }
    int TestSZCAjjm(QString& AReason) { return probe(4, AReason); }
    int TestSZCAPdf(QString& AReason) { return probe(5, AReason); }
    int TestBJCAjjm(QString& AReason) { return probe(6, AReason); }
    int TestBJCAPdf(QString& AReason) { return probe(7, AReason); }
    int TestHBCAjjm(QString& AReason) { return probe(8, AReason); }
    int TestHBCAPdf(QString& AReason) { return probe(9, AReason); }

    // The probe of row i of caProbes().
    int probe(int i, QString& AReason);

private:
    void issue(GridCommand::Kind kind, int row = 0, int column = 0, int value = 0, const QString& text = {});
};

} // namespace envcheck
