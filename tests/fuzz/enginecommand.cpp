// enginecommand with any text: every command, setting and position string a host could send.
// The reply stays inside its 1024 bytes, terminated, whatever the command.
#include <cctype>
#include <cstdlib>

#include "fuzzing.h"
#include "quor.h"

namespace {

// Asks that run for hours or take gigabytes are the host's to make; the fuzzer leaves them
// out: a perft deeper than a few plies, a table beyond a few megabytes.
constexpr long PERFT_DEPTH_MAX = 4;
constexpr long HASH_MBYTES_MAX = 8;

std::vector<std::string> words(const std::string &command) {
    std::vector<std::string> out;
    size_t at = 0;
    while (out.size() < 3) {
        while (at < command.size() && isspace(static_cast<unsigned char>(command[at])))
            at++;
        if (at >= command.size())
            break;
        const size_t start = at;
        while (at < command.size() && !isspace(static_cast<unsigned char>(command[at])))
            at++;
        out.push_back(command.substr(start, at - start));
    }
    return out;
}

bool tooexpensive(const std::string &command) {
    const std::vector<std::string> w = words(command);
    if (w.size() == 3 && w[0] == "perft")
        return atol(w[2].c_str()) > PERFT_DEPTH_MAX || w[2].size() > 3;
    if (w.size() == 3 && w[0] == "set" && w[1] == "hashsize")
        return atol(w[2].c_str()) > HASH_MBYTES_MAX || w[2].size() > 3;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::startengine({"set dbmbytes 1"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // One command a line, so that a sequence (set, then get) is one input.
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string command = text.substr(start, end - start);
        start = end + 1;
        if (tooexpensive(command))
            return -1;
        quorfuzz::Guarded<char> reply(quorfuzz::REPLY_BYTES);
        reply.data()[0] = 0;
        const int result = enginecommand(command.c_str(), reply.data());
        FUZZ_CHECK(result == 0 || result == 1, "result %d", result);
        FUZZ_CHECK(quorfuzz::terminated(reply.data(), quorfuzz::REPLY_BYTES), "reply not terminated");
    }
    return 0;
}
