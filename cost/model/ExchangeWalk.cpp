/*
 * Walks a loaded exchange document and calls the visitor for the elements it reads, in a fixed
 * order: the root, header blocks and additional items, then the single projects with their units,
 * and the review tables last. Context travels down by value in a ReadStep, which each level copies
 * and fills in further, while running numbers pass by reference or sit in the walker. Bill items
 * may be held outside the main tree and are then loaded one at a time; loadForWalk opens a file in
 * that form when it can.
 */
#include "cost/model/ExchangeWalk.h"

#include "cost/model/ExchangeForms.h"


namespace cost::exchange {

namespace {

// Serves one walk, since run() does not reset the bill sequence. It keeps only a reference to the
// visitor, which must outlive it.
class Walker {
public:
    Walker(const xs::IXML标段& root, const StepVisitor& visit)
        : m_doc(root->ownerDocument()), m_root(root), m_visit(visit) {}

    void run()
    {
        const pugi::xml_node root = m_root->dom();
        ReadStep s;
        s.element = m_root;
        s.step = Step::FileType;
        m_visit(s);
        s.step = Step::Section;
        m_visit(s);

        // The visiting order is fixed by this table, not by the file; only the first block of each
        // tag is read, and an absent one is passed over.
        static const struct { const char* tag; int number; } blocks[] = {
            {"招标信息", 1}, {"控制价信息", 3}, {"投标信息", 2}};
        for (const auto& b : blocks)
            if (pugi::xml_node e = root.child(b.tag))
                report(Step::HeaderBlock, e, b.number, Step::Section, s);

        int position = 0;
        for (pugi::xml_node item : items(root.child("项目附加信息"), "附加信息项"))
            report(Step::AdditionalItem, item, ++position, Step::Section, s);

        int project = 0;
        for (pugi::xml_node p : items(root, "单项工程")) {
            ReadStep ps;
            ps.project = ++project;
            ps.projectElement = m_doc->nodeFor(p);
            report(Step::SingleProject, p, project, Step::Section, ps);
            int unit = 0;
            for (pugi::xml_node u : items(p, "单位工程")) walkUnit(u, ps, ++unit);
        }
        if (root.child("单位工程")) {
            // The units under the root form one more single project, unnamed.
            ReadStep ps;
            // Numbering goes on from the named projects: after two of them this one is 3. Its
            // element and projectElement stay null.
            ps.project = ++project;
            ps.unitUnderSection = true;
            ps.step = Step::SingleProject;
            ps.number = project;
            m_visit(ps);
            int unit = 0;
            for (pugi::xml_node u : items(root, "单位工程")) walkUnit(u, ps, ++unit);
        }

        position = 0;
        for (pugi::xml_node item : items(root.child("评审清单措施表"), "评审清单措施"))
            report(Step::ReviewItem, item, ++position, Step::Section, s);
        position = 0;
        for (pugi::xml_node item : items(root.child("评审材料设备表"), "评审材料设备"))
            report(Step::ReviewMaterial, item, ++position, Step::Section, s);
    }

private:
    // Children of one tag, in document order; a null holder has none.
    struct Items {
        pugi::xml_node first;
        const char* tag;
        struct It {
            pugi::xml_node n;
            const char* tag;
            pugi::xml_node operator*() const { return n; }
            // The next sibling is looked up after the loop body has run, so a visitor that removed
            // the current node would break the walk.
            It& operator++() { n = n.next_sibling(tag); return *this; }
            bool operator!=(const It& o) const { return n != o.n; }
        };
        It begin() const { return {first, tag}; }
        It end() const { return {pugi::xml_node(), tag}; }
    };
    static Items items(pugi::xml_node holder, const char* tag)
    {
        return {holder ? holder.child(tag) : pugi::xml_node(), tag};
    }

    // The walk inside a piece: its nodes come from the piece's document,
    // and its root stands in the frame's holder.
    struct Within {
        // Switches the walker to the piece for the life of this object; the destructor switches
        // back even when the visitor throws.
        Within(Walker& w, const xmlbind::DocumentPtr& piece, pugi::xml_node holder)
            : walker(w), saved(w.m_nodes), savedHolder(w.m_pieceHolder)
        {
            w.m_nodes = piece;
            w.m_pieceHolder = holder;
        }
        ~Within()
        {
            walker.m_nodes = saved;
            walker.m_pieceHolder = savedHolder;
        }
        Walker& walker;
        xmlbind::DocumentPtr saved;
        pugi::xml_node savedHolder;
    };

    void report(Step step, pugi::xml_node e, int number, Step under, const ReadStep& context)
    {
        ReadStep s = context;
        s.step = step;
        s.element = m_nodes->nodeFor(e);
        const pugi::xml_node parent = e.parent();
        // The root element of a piece has the document node as parent, not an element, so its
        // holder comes from m_pieceHolder; deeper nodes find theirs by parent.
        s.holder = parent.type() == pugi::node_element ? parent : m_pieceHolder;
        s.number = number;
        s.under = under;
        m_visit(s);
    }

    void walkUnit(pugi::xml_node u, const ReadStep& project, int position)
    {
        ReadStep c = project;
        c.unit = position;
        c.unitElement = m_doc->nodeFor(u);
        report(Step::Unit, u, position, Step::SingleProject, c);

        int n = 0;
        for (pugi::xml_node f : items(u.child("费用汇总表"), "费用项"))
            report(Step::FeeItem, f, ++n, Step::Unit, c);

        if (pugi::xml_node bill = u.child("分部分项")) walkDivisionContent(bill, c, Step::Unit);
        walkMeasures(u.child("措施项目"), c);
        walkOtherItems(u.child("其他项目"), c);

        n = 0;
        for (pugi::xml_node m : items(u.child("甲供材料表"), "甲供材料"))
            report(Step::SuppliedMaterial, m, ++n, Step::Unit, c);
        n = 0;
        for (pugi::xml_node r : items(u.child("人材机汇总"), "人材机"))
            report(Step::Resource, r, ++n, Step::Unit, c);
    }

    // Sub-divisions first (each with its own content), then the bill items.
    void walkDivisionContent(pugi::xml_node holder, const ReadStep& c, Step under)
    {
        for (pugi::xml_node d : items(holder, "分部")) {
            ReadStep inside = c;
            // Set before the report, so the division's own step carries the flag too, not just
            // what lies below it.
            inside.insideDivision = true;
            report(Step::Division, d, ++m_billSequence, under, inside);
            walkDivisionContent(d, inside, Step::Division);
        }
        for (pugi::xml_node b : items(holder, "清单")) {
            if (!m_doc->isPiece(b)) {
                report(Step::BillItem, b, ++m_billSequence, under, c);
                // The member goes in by reference, so norm sub-items advance it: division 1, item
                // 2, its two norm sub-items 3 and 4, next item 5.
                walkItemContent(b, c, Step::BillItem, m_billSequence);
                continue;
            }
            // Read from the file now and dropped once walked.
            const xmlbind::DocumentPtr piece = m_doc->loadPiece(b);
            const pugi::xml_node item = piece->dom().document_element();
            // Must span both calls below: report asks m_nodes for the element, and this item
            // belongs to the piece. It ends with this turn of the loop.
            Within within(*this, piece, holder);
            report(Step::BillItem, item, ++m_billSequence, under, c);
            walkItemContent(item, c, Step::BillItem, m_billSequence);
        }
    }

    // Norm sub-items take the item's sequence; contents their position.
    void walkItemContent(pugi::xml_node item, const ReadStep& c, Step under, int& sequence)
    {
        for (pugi::xml_node n : items(item, "定额子目"))
            report(Step::NormItem, n, ++sequence, under, c);
        // Starts again for each item and leaves the shared sequence alone.
        int position = 0;
        for (pugi::xml_node r : items(item, "人材机含量"))
            report(Step::Content, r, ++position, under, c);
    }

    // Organisational measures come before technical ones whatever their order in the file. The
    // norm sub-items of a technical measure draw on the same sequence, so the next measure is
    // numbered after them.
    void walkMeasureItems(pugi::xml_node holder, const ReadStep& c, Step under, int& sequence)
    {
        for (pugi::xml_node o : items(holder, "组织措施项"))
            report(Step::OrganisationalMeasure, o, ++sequence, under, c);
        for (pugi::xml_node t : items(holder, "技术措施项")) {
            report(Step::TechnicalMeasure, t, ++sequence, under, c);
            walkItemContent(t, c, Step::TechnicalMeasure, sequence);
        }
    }

    void walkMeasures(pugi::xml_node measures, const ReadStep& c)
    {
        if (!measures) return;
        int sequence = 0;
        for (pugi::xml_node h : items(measures, "措施项目标题")) {
            report(Step::MeasureHeading, h, ++sequence, Step::Unit, c);
            walkMeasureItems(h, c, Step::MeasureHeading, sequence);
        }
        // Measures outside a heading come last and count on: heading 1, its technical measure 2,
        // that measure's norm sub-item 3, then the first one here 4.
        walkMeasureItems(measures, c, Step::Unit, sequence);
    }

    void walkOtherItems(pugi::xml_node other, const ReadStep& c)
    {
        if (!other) return;
        const auto byPosition = [&](pugi::xml_node holder, const char* tag, Step step) {
            int n = 0;
            for (pugi::xml_node e : items(holder, tag)) report(step, e, ++n, Step::Unit, c);
        };
        byPosition(other, "其他列项", Step::OtherListed);
        byPosition(other.child("暂列金额"), "暂列金额明细", Step::ProvisionalSum);
        const pugi::xml_node estimates = other.child("暂估价");
        byPosition(estimates.child("材料设备暂估价"), "材料设备暂估明细", Step::MaterialEstimate);
        byPosition(estimates.child("专业工程暂估价"), "专业工程暂估明细", Step::SpecialistEstimate);
        if (pugi::xml_node days = other.child("计日工表")) {
            int sequence = 0;
            for (pugi::xml_node h : items(days, "计日工标题")) {
                report(Step::DayWorkHeading, h, ++sequence, Step::Unit, c);
                for (pugi::xml_node i : items(h, "计日工项"))
                    report(Step::DayWorkItem, i, ++sequence, Step::DayWorkHeading, c);
            }
            // Items without a heading follow all headed ones: heading 1, its items 2 and 3, then 4
            // here.
            for (pugi::xml_node i : items(days, "计日工项"))
                report(Step::DayWorkItem, i, ++sequence, Step::Unit, c);
        }
        byPosition(other.child("总承包服务费"), "总承包服务费项", Step::ServiceFee);
    }

    xmlbind::DocumentPtr m_doc;
    // Initialised from m_doc, so it must be declared after it; only Within points it elsewhere.
    xmlbind::DocumentPtr m_nodes = m_doc;   // where the nodes being walked live
    pugi::xml_node m_pieceHolder;
    xs::IXML标段 m_root;
    const StepVisitor& m_visit;
    // Not reset between units or projects, so a number in the bill is unique in the document.
    int m_billSequence = 0;
};

} // namespace

void walkSection(const xs::IXML标段& root, const StepVisitor& visit)
{
    Walker(root, visit).run();
}

xs::IXML标段 loadForWalk(const QString& fileName)
{
    // The tag must be the one walkDivisionContent tests with isPiece, since no other loop here
    // loads pieces. A null result leads to the whole file being loaded.
    if (const xmlbind::DocumentPtr framed = xmlbind::XmlDocument::loadFramed(fileName, "清单"))
        return framed->bindRoot<xs::TXML标段>("标段", false);
    return xs::Load标段(fileName);
}

bool convertsDecimals(const ReadStep& step)
{
    // The unnamed single project has no element, hence nothing to convert.
    if (!step.element) return false;
    const ElementForms* forms = elementForms(step.element->dom().name());
    if (!forms) return false;
    return forms->rule == DecimalRule::Converts;
}

} // namespace cost::exchange
