#include "platform/pdf/InputCheck.h"

#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform::pdf {

namespace {

// Where the library itself looks for "startxref" before it repairs, and
// where a linearized file's parameters stand.
constexpr std::streamoff kTailBytes = 1054;
constexpr std::streamoff kHeadBytes = 1024;

std::string readAt(std::ifstream& in, std::streamoff from, std::streamoff bytes)
{
    std::string s(size_t(std::max<std::streamoff>(bytes, 0)), '\0');
    in.seekg(from);
    if (!in.read(s.data(), std::streamsize(s.size())))
        return {};
    return s;
}

// The length a linearized file gives itself (/L of its first object), or -1.
long long linearizedLength(const std::string& head)
{
    const size_t start = head.find("/Linearized");
    if (start == std::string::npos)
        return -1;
    const std::string dict = head.substr(start, head.find(">>", start) - start);
    // "/L" and a blank, not /Linearized or /Length.
    for (size_t at = dict.find("/L"); at != std::string::npos; at = dict.find("/L", at + 2)) {
        size_t i = at + 2;
        if (i >= dict.size() || !std::isspace(static_cast<unsigned char>(dict[i])))
            continue;
        while (i < dict.size() && std::isspace(static_cast<unsigned char>(dict[i])))
            ++i;
        long long value = -1;
        for (; i < dict.size() && std::isdigit(static_cast<unsigned char>(dict[i])) && value < (1LL << 50); ++i)
            value = (value < 0 ? 0 : value * 10) + (dict[i] - '0');
        return value;
    }
    return -1;
}

// A file cut short still opens through the library's repair when a trailer
// survives (a linearized file has one near its start), with what was cut
// read as empty; such a file ends without startxref, or, linearized, is
// shorter than it says.
void checkWhole(QPDF& pdf)
{
    const std::string file = pdf.getFilename();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    const std::string tail = readAt(in, std::max<std::streamoff>(size - kTailBytes, 0), std::min(size, kTailBytes));
    const std::string head = readAt(in, 0, std::min(size, kHeadBytes));
    if (size <= 0 || tail.empty() || head.empty())
        throw QPDFExc(qpdf_e_system, file, "", 0, "the file cannot be read again");
    if (tail.find("startxref") == std::string::npos)
        throw QPDFExc(qpdf_e_damaged_pdf, file, "", size, "the file is cut short: no startxref at its end");
    if (const long long declared = linearizedLength(head); declared > size)
        throw QPDFExc(qpdf_e_damaged_pdf, file, "", size,
                      "the file is cut short: " + std::to_string(size) + " of its " + std::to_string(declared) +
                          " bytes");
}

[[noreturn]] void refuse(QPDF& pdf, QPDFObjectHandle node, const std::string& why)
{
    const std::string where = node.isIndirect() ? "page tree node " + node.getObjGen().unparse(' ') : "page tree";
    throw QPDFExc(qpdf_e_pages, pdf.getFilename(), where, 0, why);
}

// Depth first from `top` on a stack of our own; a node with /Kids is an
// inner node, as the library's walk takes it, anything else a leaf.
void walk(QPDF& pdf, QPDFObjectHandle top)
{
    std::set<QPDFObjGen> inner;
    std::vector<std::pair<QPDFObjectHandle, int>> stack{{top, 1}};
    while (!stack.empty()) {
        auto [node, level] = std::move(stack.back());
        stack.pop_back();
        if (!node.isDictionary() || !node.hasKey("/Kids"))
            continue;
        if (level > kMaxPageTreeLevels)
            refuse(pdf, node, "page tree deeper than " + std::to_string(kMaxPageTreeLevels) + " levels");
        // A page may stand twice (the library copies it); an inner node
        // reached twice is a loop, or a subtree walked once per path to it.
        if (node.isIndirect() && !inner.insert(node.getObjGen()).second)
            refuse(pdf, node, "page tree reaches a node twice");
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray())
            continue;
        for (int i = kids.getArrayNItems(); i-- > 0;)
            stack.emplace_back(kids.getArrayItem(i), level + 1);
    }
}

void checkPageTree(QPDF& pdf)
{
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    walk(pdf, root);
    // Where the catalog names a node below the top, the library climbs its
    // /Parent chain and walks from there: that tree must pass too.
    QPDFObjectHandle top = root;
    std::set<QPDFObjGen> climbed;
    while (top.isDictionary() && top.hasKey("/Parent") && climbed.insert(top.getObjGen()).second)
        top = top.getKey("/Parent");
    if (top.getObjGen() != root.getObjGen())
        walk(pdf, top);
}

} // namespace

void checkOpenedPdf(QPDF& pdf)
{
    checkWhole(pdf);
    checkPageTree(pdf);
}

} // namespace platform::pdf
