// The content ciphers refuse key and IV sizes of the other suite.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tools/envelope/EnvelopeSuite.h"

using envelope::Bytes;

TEST(EnvelopeCipher, TripleDesRefusesWrongKeyAndIvSizes)
{
    struct Case {
        std::size_t key, iv;
        const char* message;
    };
    // Each row has one wrong size, so the message shows which check refused it: 16/8 must name the
    // key, 24/16 the IV.
    const Case cases[] = {
        {16, 8, "3DES密钥必须是24字节长 (key)"},
        {32, 8, "3DES密钥必须是24字节长 (key)"},
        {24, 16, "3DES的初始化向量IV必须是8字节长 (iv)"},
        {24, 0, "3DES的初始化向量IV必须是8字节长 (iv)"},
    };
    for (const Case& c : cases) {
        try {
            envelope::Get3DesEncrypt(Bytes{1, 2, 3}, Bytes(c.key, 7), Bytes(c.iv, 9));
            // Reached only if the call returns without throwing.
            ADD_FAILURE() << "accepted key " << c.key << ", IV " << c.iv;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // With correct sizes, empty text still gives one full 8-byte block of padding.
    EXPECT_EQ(envelope::Get3DesEncrypt(Bytes{}, Bytes(24, 7), Bytes(8, 9)).size(), 8u);
}
