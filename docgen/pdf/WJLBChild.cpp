/*
 * Both overloads wrap their directory source in an accessor that gives a directory by position,
 * and walk does the climbing for either. It follows parent IDs until one is empty, then compares
 * the category of the directory reached. When a parent is missing or repeats, it returns early and
 * leaves bz untouched.
 */
#include "docgen/pdf/WJLBChild.h"

#include <QSet>

#include <functional>
#include <optional>

namespace docgen::pdf {

namespace {

struct Dir {
    QString ID, FBH, WJLB;
};

// count and at(i) give the directories in document order.
void walk(int count, const std::function<Dir(int)>& at, QString id, QString fbh, const QString& wjlb,
          bool& bz)
{
    auto first = [&](const QString& wanted) -> std::optional<Dir> {
        for (int i = 0; i < count; ++i) {
            Dir d = at(i);
            if (d.ID == wanted)
                return d;
        }
        return std::nullopt;
    };
    // The starting ID counts as visited, so a directory that names itself as its parent ends the
    // walk at once.
    QSet<QString> seen{id};
    while (!fbh.isEmpty()) {
        std::optional<Dir> parent = first(fbh);
        if (!parent || seen.contains(parent->ID))
            return;
        seen.insert(parent->ID);
        id = parent->ID;
        fbh = parent->FBH;
    }
    // With an empty fbh the loop never runs and the starting directory itself is compared; an ID
    // not in the list matches nothing.
    if (std::optional<Dir> top = first(id); top && top->WJLB == wjlb)
        bz = true;
}

QString childText(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.child(name).text().get());
}

} // namespace

void isWJLBChildNodes(const std::vector<pugi::xml_node>& dirList, const QString& AID, const QString& pFBH,
                      const QString& AWJLB, bool& bz)
{
    walk(int(dirList.size()),
         [&](int i) {
             const pugi::xml_node& n = dirList[size_t(i)];
             return Dir{childText(n, "ID"), childText(n, "FBH"), childText(n, "WJLB")};
         },
         AID, pFBH, AWJLB, bz);
}

void isWJLBChildNodes(const model::BIDDATA::IXMLPROJECT& AXmlPro, const QString& AID, const QString& pFBH,
                      const QString& AWJLB, bool& bz)
{
    model::BIDDATA::IXMLDIRECTORIES dirs = AXmlPro->DIRECTORIES();
    walk(dirs->Count(),
         [&](int i) {
             model::BIDDATA::IXMLDIRECTORY d = dirs->Item(i);
             return Dir{d->ID(), d->FBH(), d->WJLB()};
         },
         AID, pFBH, AWJLB, bz);
}

} // namespace docgen::pdf
