/*
 * Builds BER/DER elements as byte vectors from the inside out: the length stands before the
 * content, so the content must be finished before tlv wraps it. The object identifier and integer
 * writers make their content octets and hand them to tlv, which takes its length octets from
 * length. No state is kept between calls.
 */
#include "tools/envelope/Der.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace envelope::der {

Bytes length(std::size_t n)
{
    if (n < 0x80)
        return {static_cast<std::uint8_t>(n)};
    // The long form is a count octet followed by the value, high octet first: 300 gives 82 01 2C.
    Bytes octets;
    for (std::size_t v = n; v != 0; v >>= 8)
        octets.insert(octets.begin(), static_cast<std::uint8_t>(v & 0xFF));
    octets.insert(octets.begin(), static_cast<std::uint8_t>(0x80 | octets.size()));
    return octets;
}

Bytes tlv(std::uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    const Bytes len = length(content.size());
    out.insert(out.end(), len.begin(), len.end());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes indefinite(std::uint8_t tag, const Bytes& content)
{
    Bytes out{tag, 0x80};
    out.insert(out.end(), content.begin(), content.end());
    out.push_back(0x00);
    out.push_back(0x00);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

namespace {

// Seven bits go in each octet, high group first, with the top bit set on all but the last: 113549
// gives 86 F7 0D.
void appendBase128(Bytes& out, unsigned long long v)
{
    Bytes groups{static_cast<std::uint8_t>(v & 0x7F)};
    for (v >>= 7; v != 0; v >>= 7)
        groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    out.insert(out.end(), groups.begin(), groups.end());
}

} // namespace

Bytes oid(std::string_view dotted)
{
    std::vector<unsigned long long> arcs;
    std::size_t pos = 0;
    // The <= lets a trailing dot or an empty text reach the check below as an empty arc, which is
    // refused.
    while (pos <= dotted.size()) {
        const std::size_t dot = std::min(dotted.find('.', pos), dotted.size());
        unsigned long long arc = 0;
        const auto [end, ec] = std::from_chars(dotted.data() + pos, dotted.data() + dot, arc);
        if (ec != std::errc() || end != dotted.data() + dot || dot == pos)
            throw std::invalid_argument("bad object identifier: " + std::string(dotted));
        arcs.push_back(arc);
        pos = dot + 1;
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39))
        throw std::invalid_argument("bad object identifier: " + std::string(dotted));

    Bytes content;
    // The first two arcs share one value, so 1.2.840 becomes 06 03 2A 86 48.
    appendBase128(content, arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
        appendBase128(content, arcs[i]);
    return tlv(ObjectIdentifier, content);
}

Bytes smallInteger(unsigned value)
{
    Bytes content;
    for (unsigned v = value; v != 0; v >>= 8)
        content.insert(content.begin(), static_cast<std::uint8_t>(v & 0xFF));
    // Zero still needs one octet, and a leading top bit would read as negative: 128 gives 02 02 00
    // 80.
    if (content.empty() || (content.front() & 0x80))
        content.insert(content.begin(), 0x00);
    return tlv(Integer, content);
}

} // namespace envelope::der
