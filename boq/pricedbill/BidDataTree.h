#pragma once
// The bid-data frame's tree read from the bid database: the section, its
// single projects (by XH) and each one's unit projects (by XH). Without a
// window; the frame's form puts the nodes into its tree widget.

#include <QString>

#include <vector>

namespace sqlite { class Connection; }

namespace boq {

struct BidTreeNode {
    enum Level { Section = 0, SingleProject = 1, UnitProject = 2 };
    QString name;
    QString key;          // decimal text of the node's key
    int level = Section;
    std::vector<BidTreeNode> children;
};

struct BidTree {
    // setTreeNODE's results.
    enum Result { Built = 0, NotReady = 1, Failed = 2 };
    Result result = NotReady;
    QString message;                  // shown to the user when not built
    std::vector<BidTreeNode> roots;   // one section when built, else empty
};

constexpr const char* kNotConnected = "数据库连接失败，不能重置目录！";
constexpr const char* kNotOneSection = "标段信息有误，只能有一个标段信息！";
constexpr const char* kTreeFailed = "重置树目录异常！";

// Reads the tree; db may be closed (NotReady with kNotConnected).
BidTree readBidTree(sqlite::Connection& db);

} // namespace boq
