/*
 * Turns messages into bytes and takes them apart again. encodemessage puts the length of the text
 * last in the header, and takemessage counts the text by it. The caller appends what it reads to a
 * buffer and calls takemessage on it; an incomplete message stays there untouched until more
 * arrives.
 */
#include "match/protocol.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quor::tools {

namespace {
constexpr size_t HEADER_LIMIT = 512;
constexpr int64_t TEXT_LIMIT = 1LL << 20; // far above any reply an engine may give
} // namespace

// A field must hold no blank or newline, since takemessage splits the header at them. Kind C with
// field "1" and text "ok" gives "C 1 2", a newline and "ok".
std::string encodemessage(char kind, const std::vector<std::string> &fields, const std::string &text) {
    std::string out(1, kind);
    for (const std::string &field : fields)
        out += ' ' + field;
    out += ' ' + std::to_string(text.size()) + '\n';
    out += text;
    return out;
}

// 64 bits whatever long has (32 on Windows): a board field alone needs 32 without a sign.
bool fieldnumber(const std::string &field, int64_t &value) {
    if (field.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 accepts decimal and the 0x form that boardfields writes. Overflow shows only in
    // errno, which strtoll does not clear, so it is zeroed first.
    value = strtoll(field.c_str(), &end, 0);
    return errno == 0 && *end == 0;
}

bool fielddouble(const std::string &field, double &value) {
    if (field.empty())
        return false;
    char *end = nullptr;
    value = strtod(field.c_str(), &end);
    return *end == 0 && std::isfinite(value);
}

bool takemessage(std::string &buffer, WorkerMessage &message, bool &broken) {
    broken = false;
    const size_t end = buffer.find('\n');
    if (end == std::string::npos) {
        broken = buffer.size() > HEADER_LIMIT;
        return false;
    }
    std::vector<std::string> words;
    size_t p = 0;
    while (p < end) {
        const size_t blank = buffer.find(' ', p);
        // The next blank may lie in the text behind the header; the word then ends at the newline.
        const size_t stop = blank == std::string::npos || blank > end ? end : blank;
        words.push_back(buffer.substr(p, stop - p));
        p = stop + 1;
    }
    int64_t length = 0;
    if (words.size() < 2 || words[0].size() != 1 || !fieldnumber(words.back(), length) || length < 0 ||
        length > TEXT_LIMIT) {
        broken = true;
        return false;
    }
    // For "C 1 2" the newline is at 5, so 5 + 1 + 2 = 8 bytes must be there.
    if (buffer.size() < end + 1 + static_cast<size_t>(length))
        return false;
    message.kind = words[0][0];
    message.fields.assign(words.begin() + 1, words.end() - 1);
    message.text = buffer.substr(end + 1, static_cast<size_t>(length));
    buffer.erase(0, end + 1 + static_cast<size_t>(length));
    return true;
}

void boardfields(const Position &position, std::vector<std::string> &fields) {
    for (const uint32_t board : {position.bm, position.bk, position.wm, position.wk}) {
        char text[16];
        snprintf(text, sizeof text, "0x%08X", board);
        fields.push_back(text);
    }
}

bool readboardfields(const std::vector<std::string> &fields, size_t first, Position &position) {
    if (fields.size() < first + 4)
        return false;
    uint32_t *boards[4] = {&position.bm, &position.bk, &position.wm, &position.wk};
    for (size_t i = 0; i < 4; i++) {
        int64_t value = 0;
        // Checked before narrowing, so -1 and 0x100000000 are refused instead of wrapping. Boards
        // read before a bad field have already been stored.
        if (!fieldnumber(fields[first + i], value) || value < 0 || value > 0xFFFFFFFFLL)
            return false;
        *boards[i] = static_cast<uint32_t>(value);
    }
    return true;
}

} // namespace quor::tools
