// Named objects are semaphores in the session's namespace, which every process of the user
// sees. The system destroys one when its last handle closes, and closes a process's handles
// when it ends however it ends, so the name of an engine that crashed is free again.
#include "platform/platform.h"
#include "platform/windows/system.h"

namespace quor {

constexpr intptr_t NO_HANDLE = -1;

bool namedobjectcreate(const char *name, NamedObject &object, bool &existed) {
    object.handle = NO_HANDLE;
    existed = false;
    if (name == nullptr || name[0] == 0)
        return false;
    // A creation that finds the object leaves ERROR_ALREADY_EXISTS; one that makes it is
    // not bound to clear an older error, so the slate is cleaned first.
    SetLastError(ERROR_SUCCESS);
    HANDLE handle = CreateSemaphoreA(nullptr, 1, 1, name);
    if (handle == nullptr)
        return false;
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
    object.handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

void namedobjectclose(NamedObject &object) {
    if (object.handle != NO_HANDLE && object.handle != 0)
        CloseHandle(reinterpret_cast<HANDLE>(object.handle));
    object.handle = NO_HANDLE;
}

} // namespace quor
