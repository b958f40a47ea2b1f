#pragma once
// The scoring-item page association "评分关联": the review items of the
// tender's scoring standard on the left, one tab per bid PDF on the right;
// a "定位" click links the page the active tab shows. It is made with the
// other forms at start; nothing in the program opens it. The work is
// pfgl::TPfglAssociation (PfglAssociation.h).

#include "bid/OpenBidState.h"
#include "shell/PfglAssociation.h"

#include <QDialog>

class QPushButton;
class QScrollArea;
class QTabWidget;
class TPDFiumMainFrame;

class TfrmPFGL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPFGL(QWidget* parent = nullptr);
    ~TfrmPFGL() override;

    // The open bid whose scoring standard and PROJECT the form works on.
    void setOpenBid(opensave::OpenBidState* state) { m_state = state; }
    pfgl::TPfglAssociation& association() { return m_logic; }

    QScrollArea* mlayoutc = nullptr;
    QTabWidget* pc_pfgl = nullptr;
    QWidget* pnl_top = nullptr;
    QPushButton* btn_ok = nullptr;

    void pfgl_Display();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildItems();
    void releaseViewers();
    void addPageClick(int row);

    pfgl::TPfglAssociation m_logic;
    opensave::OpenBidState* m_state = nullptr;
    QList<TPDFiumMainFrame*> m_viewers;
};

