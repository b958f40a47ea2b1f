#pragma once
// The attachment-list page (kind "20") without a window: the tab list and
// the content panel are page texts held here as DOMs of our own templates;
// every step of the page changes the DOM and the bid document, and the
// workbench shows the texts again. Tender texts enter the DOM as text and
// attribute values only, never as markup.

#include "model/XmlBinding.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <pugixml.hpp>

#include <functional>

namespace content {

// What the credit-library selection form is given for an import.
struct CreditSelection {
    int maxCount = 0;
    QString address, md5, category, supplierName, supplierNo;
};

struct AttachmentContext {
    xmlbind::IXMLNode project;   // gProject
    QString workDir;             // gWorkDir
    QString tempDir;             // viewer copies
    std::function<QDateTime()> now;
    std::function<void()> contentChanged;
    std::function<bool(const QString& file)> shellOpen;
    // The selection form run modally: true when confirmed, with the picture
    // files and their captions.
    std::function<bool(const CreditSelection& request, QStringList& files, QStringList& captions)> selectPictures;
};

class TAttachmentPage {
public:
    explicit TAttachmentPage(AttachmentContext context) : m_ctx(std::move(context)) {}
    AttachmentContext& context() { return m_ctx; }

    // The two templates' texts; false when one does not parse.
    bool setTemplates(const QString& topText, const QString& rightText);

    // The tab list of the directory's kind-20 contents, then the first one's panel.
    void showDirectory(const QString& bid, const xmlbind::IXMLNode& directory);
    int showHtmlAddFJ(const QString& Abid, const QString& Adirid, const QString& Acontid);

    // The panels' clicks (the clicked element's id and attributes).
    void tphtp_HtPanel_lUrlClick(const QVariantMap& attributes);
    void tphtp_HtPanel_rUrlClick(const QString& id, const QVariantMap& attributes);
    // The description box changed.
    void myFun_tpfj_wjsm(const QString& text);

    xmlbind::IXMLNode GetAxmlContent(const QString& ADirID, const QString& AConID) const;
    static int tpfj_del_zzhwj(const xmlbind::IXMLNode& project, const QString& workDir, const QString& ADirID,
                              const QString& abid);
    static int swapNode(pugi::xml_node node1, pugi::xml_node node2);

    // The page texts as last rendered.
    QString topHtml() const;
    QString rightHtml() const;
    const xmlbind::IXMLNode& gAttachDescItem() const { return m_descItem; }

private:
    struct Scope {
        QString bid, dirId, conId;
        xmlbind::IXMLNode content, post;   // post: the subpackage's first, may be null
    };
    bool scope(Scope& s) const;
    int maxFiles(const xmlbind::IXMLNode& content) const;
    std::vector<xmlbind::IXMLNode> presentFiles(const xmlbind::IXMLNode& post) const;
    bool allowAnother(const Scope& s);
    // Copies the file in, adds its item and its row; false when the copy failed.
    void addFile(Scope& s, const QString& source, const QString& name, const QString& origin, int number);
    void appendRow(const QString& nrz, const QString& nrmc, int number, bool arrows);
    // The steps of showHtmlAddFJ that keep the page's state.
    void writeDescription(pugi::xml_node xxnr, const xmlbind::IXMLNode& c, const std::vector<xmlbind::IXMLNode>& posts,
                          const QString& Abid);
    void writeFileTable(pugi::xml_node xxnr, const xmlbind::IXMLNode& c, const QString& Abid, bool stayed);
    void upload(Scope& s);
    void importCredit(Scope& s);
    void view(const QString& nrz);
    void remove(Scope& s, pugi::xml_node link);
    void move(Scope& s, pugi::xml_node link, bool up);
    void changed(const Scope& s);
    QString present(const QString& stored) const;

    AttachmentContext m_ctx;
    pugi::xml_document m_topTemplate, m_rightTemplate;
    pugi::xml_document m_top, m_right;
    xmlbind::IXMLNode m_descItem;
};

} // namespace content
