/*
 * Drains the calling thread's OpenSSL error queue, oldest entry first, into one exception message;
 * with an empty queue the caller's text stands alone.
 */
#include "tools/envelope/OpenSsl.h"

#include <openssl/err.h>

namespace envelope {

void throwOpenSslError(const std::string& what)
{
    std::string reasons;
    while (const unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!reasons.empty())
            reasons += "; ";
        reasons += buf;
    }
    throw EnvelopeError(reasons.empty() ? what : what + " (" + reasons + ")");
}

} // namespace envelope
