// Rosquin: envelope with RSA PKCS #1 v1.5 key transport and DES-EDE3-CBC content.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/envelope/Program.h"

int main(int argc, char** argv)
{
    // The caller judges by the output file; a closed console must not stop the run.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return envelope::Program::Main(args, envelope::RsaSuite(), std::cout);
}
