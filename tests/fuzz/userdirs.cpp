// The desktop's user-dirs.dirs. The documents folder found in it, if any, is an absolute
// path without a trailing separator that fits the caller's buffer; never an empty one.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzing.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    quorfuzz::sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int room = input.ConsumeIntegralInRange(1, 300);
    const bool from_environment = input.ConsumeBool();
    const std::string file = input.ConsumeRemainingBytesAsString();
    const std::string &root = quorfuzz::sandbox().root;
    if (from_environment && file.find('\0') == std::string::npos)
        setenv("XDG_DOCUMENTS_DIR", file.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
    quorfuzz::writefile(root + "/config/user-dirs.dirs", file.data(), file.size());

    quorfuzz::Guarded<char> folder(static_cast<size_t>(room));
    if (!quor::documentsfolder(folder.data(), room))
        return 0;
    const size_t length = strnlen(folder.data(), static_cast<size_t>(room));
    FUZZ_CHECK(length > 0 && length < static_cast<size_t>(room), "length %zu in %d", length, room);
    FUZZ_CHECK(folder.data()[0] == '/', "not absolute: %s", folder.data());
    FUZZ_CHECK(folder.data()[length - 1] != '/', "trailing separator: %s", folder.data());
    return 0;
}
