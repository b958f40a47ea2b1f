#pragma once
// A small BER/DER writer: just what the enveloped-data message needs, so the
// outer indefinite lengths and the inner definite ones come out exactly as the
// readers of the message expect.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace envelope {

using Bytes = std::vector<std::uint8_t>;

namespace der {

inline constexpr std::uint8_t Integer = 0x02;
inline constexpr std::uint8_t OctetString = 0x04;
inline constexpr std::uint8_t Null = 0x05;
inline constexpr std::uint8_t ObjectIdentifier = 0x06;
inline constexpr std::uint8_t Sequence = 0x30;
inline constexpr std::uint8_t Set = 0x31;
inline constexpr std::uint8_t ContextPrimitive0 = 0x80;
inline constexpr std::uint8_t ContextConstructed0 = 0xA0;

// Shortest definite length octets.
Bytes length(std::size_t n);
// Tag, definite length, content.
Bytes tlv(std::uint8_t tag, const Bytes& content);
// Tag, 0x80, content, end-of-contents.
Bytes indefinite(std::uint8_t tag, const Bytes& content);
Bytes concat(std::initializer_list<Bytes> parts);
// OBJECT IDENTIFIER from its dotted form ("1.2.840.113549.1.7.3").
Bytes oid(std::string_view dotted);
// A small non-negative INTEGER (versions).
Bytes smallInteger(unsigned value);

} // namespace der
} // namespace envelope
