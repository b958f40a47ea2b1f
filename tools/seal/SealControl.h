#pragma once
// The PDF seal control: pages drawn by QtPdf into a scroll area of ours, a
// toolbar whose buttons 0 to 2 only change the view, and a seal action that
// places the registered token's seal where the user clicks. It has no open
// or save of its own; its hosts (the facades) open and save through it.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QPdfDocument;
class QScrollArea;
class QToolBar;

namespace platform {
class Prompter;
class SealEngine;
class SoftwareToken;
} // namespace platform

namespace seal {

class PagesView;

class SealControl : public QWidget {
    Q_OBJECT
public:
    // tokenFolders: the keys registered for this control, in order.
    SealControl(const QStringList& tokenFolders, platform::Prompter& prompter, QWidget* parent = nullptr);
    ~SealControl() override;

    // Which key seals a document: with several registered, the chooser picks
    // one at the first seal (its index, and the PIN when it asks that too;
    // -1 for none, which places no seal); without a chooser the first key
    // serves. One key is taken without asking.
    struct KeyChoice {
        int index = -1;
        QString pin;       // empty: the key asks its PIN
        QString subject;   // its certificate's subject as the list showed it; empty when unknown
    };
    using KeyChooser = std::function<KeyChoice(const QStringList& tokenFolders)>;
    void setKeyChooser(KeyChooser chooser) { m_chooseKey = std::move(chooser); }
    // Judges the key by its certificate's subject before its first seal, as
    // the list showed it before the PIN is asked, else once it is open: ""
    // lets it seal; another text is said and the key is put away, so the
    // next click chooses again.
    using KeyJudge = std::function<QString(const QString& subject)>;
    void setKeyJudge(KeyJudge judge) { m_judgeKey = std::move(judge); }
    const QStringList& tokenFolders() const { return m_tokenFolders; }

    bool openDocument(const QString& path, QString* error = nullptr);
    bool isDocumentOpen() const;
    // Forgets the document and its unsaved seals and closes the token, so
    // the key leaves memory.
    void closeDocument();
    // Seals in the file and placed since it opened.
    int sealCount() const;
    // Writes the sealed document to path (never to the open file).
    bool saveDocument(const QString& path, QString* error = nullptr);

    void setToolBarVisible(bool visible);
    bool toolBarVisible() const;
    // Buttons 0 to 2 change the view; 3 is the seal action.
    static constexpr int kButtonCount = 4;
    void setToolBarButtonVisible(int index, bool visible);
    bool toolBarButtonVisible(int index) const;

    // In seal placing a click on a page places a seal.
    void setSealPlacing(bool on);
    bool sealPlacing() const;
    // What a click does: opens the key on the first seal (chosen and judged
    // as above, its PIN asked) and places a seal centred on the point, in
    // points from the page's top left. False, after telling the user why,
    // when no seal was placed (a cancelled choice says nothing).
    bool placeSealAt(int page, const QPointF& centre);

    const platform::SealEngine& engine() const;
    const platform::SoftwareToken& token() const;
    double zoom() const;

signals:
    void sealsChanged();

private:
    void setZoom(double zoom);
    bool openKey();

    QStringList m_tokenFolders;
    KeyChooser m_chooseKey;
    KeyJudge m_judgeKey;
    platform::Prompter& m_prompter;
    std::unique_ptr<platform::SealEngine> m_engine;
    std::unique_ptr<platform::SoftwareToken> m_token;
    QPdfDocument* m_pdf = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_buttons[kButtonCount] = {};
    QScrollArea* m_scroll = nullptr;
    PagesView* m_pages = nullptr;
    bool m_toolBarVisible = true;
    double m_zoom = 1.0;
};

} // namespace seal
