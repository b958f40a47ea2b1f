#pragma once
// A JSON object that keeps its members in file order. QJsonObject sorts its
// keys, which would reorder the scoring-link files the bidder's answers live
// in; their readers and writers go through this instead. A member set again
// is removed and appended, so it moves to the end.

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class OrderedJsonObject {
public:
    // The object in the text (UTF-8); nothing when the text is not one JSON
    // object. A name given twice keeps its first place and its last value.
    static std::optional<OrderedJsonObject> parse(const QByteArray& utf8);

    bool isEmpty() const { return m_members.empty(); }
    qsizetype size() const { return qsizetype(m_members.size()); }
    QStringList keys() const;
    bool contains(const QString& key) const;
    // Undefined when absent.
    QJsonValue value(const QString& key) const;
    // Removes the member when present and appends the new one.
    void insert(const QString& key, const QJsonValue& value);
    void remove(const QString& key);

    // Compact text, UTF-8, no byte-order mark.
    QByteArray toJson() const;

    const std::vector<std::pair<QString, QJsonValue>>& members() const { return m_members; }

private:
    std::vector<std::pair<QString, QJsonValue>> m_members;
};
