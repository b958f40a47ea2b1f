#pragma once
// Little-endian fields read from a file's bytes, whatever the host's order.

#include <cstdint>
#include <cstring>

namespace le {

inline std::uint16_t u16(const char* p)
{
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}
inline std::uint32_t u32(const char* p)
{
    return std::uint32_t(u16(p)) | std::uint32_t(u16(p + 2)) << 16;
}
inline std::uint64_t u64(const char* p)
{
    return std::uint64_t(u32(p)) | std::uint64_t(u32(p + 4)) << 32;
}
inline double f64(const char* p)
{
    const std::uint64_t bits = u64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace le
