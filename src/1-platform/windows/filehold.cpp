#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

// The C library opens files without delete sharing, so while a writer has its file open no
// other process can remove it, and once the writer is gone nothing holds it.
bool holdfile(FILE *, const char *) {
    return true;
}

bool removeunheld(const char *path) {
    return DeleteFileA(path) != 0;
}

} // namespace quor
