#pragma once
// The command line of the envelope tools:
//   <tool> text certificate [output file]
// Prints "inputStr:" and "encryptedData:<Base64>", then writes the output
// file. Every failure is printed after "ERROR:" and the exit code stays 0:
// the caller judges success by the output file alone.

#include <ostream>
#include <string>
#include <vector>

#include "tools/envelope/EnvelopeSuite.h"

namespace envelope {

class Program {
public:
    Program() = delete;

    static constexpr const char* Usage = "参数:待加密字符串 公钥证书 输出文件路径";

    // `args` without the program name.
    static int Main(const std::vector<std::string>& args, const EnvelopeSuite& suite,
                    std::ostream& out);

    // Creates or replaces `path` with `content` through a temporary file in
    // the same folder, so a failed run leaves no partial file behind. A
    // path that exists and is not a regular file (links followed) is
    // refused and left as it is.
    static void WriteOutputFile(const std::string& path, const std::string& content);
};

} // namespace envelope
