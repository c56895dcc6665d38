// The settings file, as a person or a damaged disk may leave it. Opening it reads what can be
// read; writing one value keeps every other value as it read, and the value written reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzing.h"
#include "platform/platform.h"

namespace {

// The names the engine uses, and the names the file itself quotes at the start of a line.
std::vector<std::string> names(const std::string &text) {
    std::vector<std::string> out = {"Hashsize", "DBcachesize", "Use Book", "All Scores", "DBpath", "Version"};
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos && close > open + 1) {
            const std::string name = line.substr(open + 1, close - open - 1);
            out.push_back(name.substr(0, name.find('\0'))); // as the store's C strings see it
        }
    }
    return out;
}

struct Seen {
    bool is_number, is_text;
    int32_t number;
    std::string text;
};

Seen readvalue(quor::SettingsKey &key, const std::string &name) {
    Seen seen{};
    char text[4096];
    seen.is_number = quor::settingsreadnumber(key, name.c_str(), seen.number);
    seen.is_text = quor::settingsreadstring(key, name.c_str(), text, sizeof text);
    if (seen.is_text)
        seen.text = text;
    return seen;
}

bool same(const Seen &a, const Seen &b) {
    return a.is_number == b.is_number && a.is_text == b.is_text && (!a.is_number || a.number == b.number) &&
           (!a.is_text || a.text == b.text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool number = input.ConsumeBool();
    const int32_t value = input.ConsumeIntegral<int32_t>();
    std::string written = input.ConsumeRandomLengthString(64);
    written = written.substr(0, written.find('\0')); // names and texts are C strings
    const std::string file = input.ConsumeRemainingBytesAsString();
    const std::string folder = quorfuzz::sandbox().root + "/config/Veltmark/Quor";
    std::filesystem::create_directories(folder);
    quorfuzz::writefile(folder + "/settings", file.data(), file.size());

    const std::string target = written.empty() ? std::string("Hashsize") : written;
    const std::vector<std::string> all = names(file);
    quor::SettingsKey key;
    bool created = false;
    FUZZ_CHECK(quor::settingsopen(key, created), "the store does not open");
    std::vector<Seen> before;
    for (const std::string &name : all)
        before.push_back(readvalue(key, name));
    const bool stored = number ? quor::settingswritenumber(key, target.c_str(), value)
                               : quor::settingswritestring(key, target.c_str(), written.c_str());
    quor::settingsclose(key);

    FUZZ_CHECK(quor::settingsopen(key, created), "the store does not open after a write");
    for (size_t i = 0; i < all.size(); i++)
        if (all[i] != target)
            FUZZ_CHECK(same(before[i], readvalue(key, all[i])), "value \"%s\" changed", all[i].c_str());
    if (stored) {
        const Seen now = readvalue(key, target);
        if (number)
            FUZZ_CHECK(now.is_number && now.number == value, "\"%s\" does not read back", target.c_str());
        else
            FUZZ_CHECK(now.is_text && now.text == written, "\"%s\" does not read back", target.c_str());
    }
    quor::settingsclose(key);
    return 0;
}
