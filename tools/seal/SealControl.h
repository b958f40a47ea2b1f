#pragma once
// The PDF seal control: pages drawn by QtPdf into a scroll area of ours, a
// toolbar whose buttons 0 to 2 only change the view, and a seal action that
// places the registered token's seal where the user clicks. It has no open
// or save of its own; its hosts (the facades) open and save through it.

#include <QPointF>
#include <QString>
#include <QWidget>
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
    // tokenFolder: the registered token of this control.
    SealControl(const QString& tokenFolder, platform::Prompter& prompter, QWidget* parent = nullptr);
    ~SealControl() override;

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
    // What a click does: opens the token on the first seal (asking its PIN)
    // and places a seal centred on the point, in points from the page's top
    // left. False, after telling the user why, when no seal was placed.
    bool placeSealAt(int page, const QPointF& centre);

    const platform::SealEngine& engine() const;
    const platform::SoftwareToken& token() const;
    double zoom() const;

signals:
    void sealsChanged();

private:
    void setZoom(double zoom);

    QString m_tokenFolder;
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
