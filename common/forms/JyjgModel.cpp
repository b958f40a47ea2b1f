/*
 * Turns a table of findings into a tree for a Qt view: four levels of groups, taken from the
 * fields in groupFields, with the findings as leaves. Both load forms end in the one that stores
 * the rows and calls rebuild, which makes a flat list of nodes with the root at 0, then labels,
 * sorts and numbers them. Nodes name each other by position in that list, and a model index
 * carries the same number as its internal id. The numbers hold only until the next rebuild, so
 * load runs it inside a model reset.
 */
#include "common/forms/JyjgModel.h"

#include "common/RmbConvert.h"
#include "common/sqlite/Query.h"

#include <QFont>

#include <algorithm>
#include <map>

namespace {

// A group's identity: null and "" are different groups, as are 1 and "a".
QString groupKey(const QVariant& v)
{
    // The leading character keeps a null apart from an empty text; the rest is the value's text,
    // so the number 1 and the text "1" share a group.
    return v.isNull() ? QStringLiteral("\x01") : QStringLiteral("\x02") + v.toString();
}

// Ascending order of group values: missing first, then numbers by value,
// then texts.
bool groupLess(const QVariant& a, const QVariant& b)
{
    // Rank 0 is missing, 1 a number, 2 any other text, blank included; 9 thus comes before 10 and
    // both before abc.
    auto rank = [](const QVariant& v, double* number) {
        if (v.isNull())
            return 0;
        bool ok = false;
        const QString text = v.toString();
        *number = text.trimmed().isEmpty() ? 0 : text.toDouble(&ok);
        return ok ? 1 : 2;
    };
    double na = 0, nb = 0;
    const int ra = rank(a, &na), rb = rank(b, &nb);
    if (ra != rb)
        return ra < rb;
    if (ra == 1)
        return na < nb;
    return a.toString() < b.toString();
}

} // namespace

const QStringList& TJyjgModel::groupFields()
{
    // The order is the nesting, and rebuild labels nodes by level number, so a change here needs
    // one there.
    static const QStringList fields = {QStringLiteral("BDID"), QStringLiteral("XMID"), QStringLiteral("ZYID"),
                                       QStringLiteral("JYLB")};
    return fields;
}

TJyjgModel::TJyjgModel(QObject* parent) : QAbstractItemModel(parent)
{
    // Makes the root at once, since nodeOf reads node 0 even for an empty model.
    rebuild();
}

void TJyjgModel::setColumns(const QVector<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TJyjgModel::load(const sqlite::Query& query)
{
    QVector<QVector<QVariant>> rows;
    QStringList fields;
    if (query.isActive()) {
        fields = query.fieldNames();
        rows.reserve(query.recordCount());
        for (int r = 0; r < query.recordCount(); ++r) {
            QVector<QVariant> row;
            row.reserve(fields.size());
            for (const QString& f : std::as_const(fields))
                row << query.value(r, f);
            rows << row;
        }
    }
    load(fields, rows);
}

void TJyjgModel::load(const QStringList& fields, const QVector<QVector<QVariant>>& rows)
{
    beginResetModel();
    m_fields.clear();
    // field looks names up in upper case, so these must match.
    for (const QString& f : fields)
        m_fields << f.toUpper();
    m_rows = rows;
    rebuild();
    endResetModel();
}

QVariant TJyjgModel::field(int row, const QString& name) const
{
    const int col = m_fields.indexOf(name.toUpper());
    // An unknown name, a row out of range or a short row gives an invalid value, which groupKey
    // treats as missing.
    if (col < 0 || row < 0 || row >= m_rows.size() || col >= m_rows.at(row).size())
        return {};
    return m_rows.at(row).at(col);
}

QString TJyjgModel::kindTitle(const QVariant& jylb)
{
    static const std::map<int, const char*> titles = {
        {1, "标段信息"},     {2, "单项工程信息"}, {3, "单位工程信息"}, {4, "单位工程信息"},
        {5, "分部分项"},     {6, "单价措施"},     {7, "总价措施"},     {8, "其它项目清单"},
        {9, "暂列金额"},     {10, "材料暂估"},    {11, "专业工程暂估"}, {12, "计日工"},
        {13, "总承包服务费"}, {14, "主要材料"},   {31, "单位工程投标报价汇总表"},
    };
    bool ok = false;
    // Text that is no whole number, or a number not in the table, gives an empty title.
    const int n = jylb.toString().trimmed().toInt(&ok);
    const auto it = ok ? titles.find(n) : titles.end();
    return it == titles.end() ? QString() : QString::fromUtf8(it->second);
}

QString TJyjgModel::severityText(const QVariant& cwlb)
{
    // Only the exact text 0 is a warning; a missing value shows as an error too.
    return cwlb.toString() == QLatin1String("0") ? QStringLiteral("警告") : QStringLiteral("错误");
}

void TJyjgModel::rebuild()
{
    m_nodes.clear();
    m_nodes.emplace_back();   // the root
    const QStringList& levels = groupFields();
    for (int r = 0; r < m_rows.size(); ++r) {
        int at = 0;
        for (int level = 0; level < levels.size(); ++level) {
            const QVariant value = field(r, levels.at(level));
            const QString key = groupKey(value);
            // Keys are looked up under the current parent only, so JYLB 5 under two ZYID values
            // gives two nodes.
            auto found = m_nodes[at].childByKey.constFind(key);
            int child;
            if (found != m_nodes[at].childByKey.constEnd()) {
                child = found.value();
            } else {
                // The new node's position is the list size before it is added.
                child = int(m_nodes.size());
                Node n;
                n.parent = at;
                n.level = level;
                n.value = value;
                m_nodes.push_back(std::move(n));
                m_nodes[at].childByKey.insert(key, child);
                m_nodes[at].children.push_back(child);
            }
            at = child;
        }
        Node finding;
        finding.parent = at;
        finding.level = int(levels.size());
        finding.row = r;
        m_nodes[at].children.push_back(int(m_nodes.size()));
        m_nodes.push_back(std::move(finding));
    }

    // Names of single and unit projects come from the first finding that
    // carries their id.
    QHash<QString, QString> projectName, unitName;
    // Runs backwards because insert overwrites: with one XMID in rows 0 and 4, row 0 is written
    // last and its name stays.
    for (int r = m_rows.size() - 1; r >= 0; --r) {
        projectName.insert(groupKey(field(r, QStringLiteral("XMID"))), field(r, QStringLiteral("XMMC")).toString());
        unitName.insert(groupKey(field(r, QStringLiteral("ZYID"))), field(r, QStringLiteral("ZYMC")).toString());
    }
    // At level 3 a positive m_kindLimit blanks the titles of higher kinds: with 8, kind 9 gets
    // none.
    for (Node& n : m_nodes) {
        if (n.level == 0)
            n.label = QStringLiteral("项目工程");
        else if (n.level == 1)
            n.label = projectName.value(groupKey(n.value));
        else if (n.level == 2)
            n.label = unitName.value(groupKey(n.value));
        else if (n.level == 3)
            n.label = m_kindLimit > 0 && n.value.toString().trimmed().toInt() > m_kindLimit ? QString()
                                                                                             : kindTitle(n.value);
    }
    // Groups in ascending order of their value; the findings of the last
    // level stay in read order.
    for (Node& n : m_nodes)
        if (n.level < int(levels.size()) - 1)
            std::stable_sort(n.children.begin(), n.children.end(),
                             [this](int a, int b) { return groupLess(m_nodes[size_t(a)].value, m_nodes[size_t(b)].value); });
    // Must follow the sort, as parent builds its index from rowInParent.
    for (Node& n : m_nodes)
        for (size_t i = 0; i < n.children.size(); ++i)
            m_nodes[n.children[i]].rowInParent = int(i);
}

const TJyjgModel::Node& TJyjgModel::nodeOf(const QModelIndex& index) const
{
    return m_nodes[index.isValid() ? size_t(index.internalId()) : 0];
}

QModelIndex TJyjgModel::index(int row, int column, const QModelIndex& parent) const
{
    const Node& p = nodeOf(parent);
    if (row < 0 || row >= int(p.children.size()) || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, quintptr(p.children[size_t(row)]));
}

QModelIndex TJyjgModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int p = m_nodes[size_t(child.internalId())].parent;
    // Node 0 is the root, which the view knows only as the invalid index, so top-level groups
    // report no parent.
    if (p <= 0)
        return {};
    return createIndex(m_nodes[size_t(p)].rowInParent, 0, quintptr(p));
}

int TJyjgModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, matching the column that parent gives back.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent).children.size());
}

int TJyjgModel::columnCount(const QModelIndex&) const
{
    return int(m_columns.size());
}

int TJyjgModel::groupLevel(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    const Node& n = nodeOf(index);
    // Findings sit one level below the last group field, here 4, and report -1.
    return n.level < groupFields().size() ? n.level : -1;
}

QString TJyjgModel::groupLabel(const QModelIndex& index) const
{
    return isGroup(index) ? nodeOf(index).label : QString();
}

QVariant TJyjgModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const Node& n = nodeOf(index);
    const Column& c = m_columns.at(index.column());
    // Group rows show their label in column 0 and are bold throughout; everything below this block
    // is for findings, whose row is set.
    if (n.level < groupFields().size()) {
        if (role == Qt::DisplayRole && index.column() == 0)
            return n.label;
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole && c.centred)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // A column without a field stays blank rather than being looked up.
    if (c.field.isEmpty())
        return QString();
    const QVariant v = field(n.row, c.field);
    if (c.severity)
        return severityText(v);
    return RmbConvert::valueText(v);
}

QVariant TJyjgModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    return {};
}

Qt::ItemFlags TJyjgModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
