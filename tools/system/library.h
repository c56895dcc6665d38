// Engine libraries loaded at run time, each load from a private copy of the file, so that the
// same library can be loaded twice (an engine playing itself) and every copy keeps its own
// engine-wide state: the system's loader would otherwise hand back the copy it already has.
// One implementation file per system beside this header.
#pragma once

#include <string>

namespace quor::tools {

// The engine library's file name on this system, as the build makes it.
extern const char *const ENGINE_LIBRARY_FILE;

// Copies the file at path into the temporary folder (or, where that cannot map code, the
// library's own folder), loads the copy and returns its handle; nullptr with the reason in
// error, which names path rather than the copy.
void *loadprivatecopy(const char *path, std::string &error);

// The address of an exported function; nullptr when the library has none of that name.
void *libraryfunction(void *handle, const char *name);

// Unloads a library loadprivatecopy returned; its copy goes with it.
void unloadlibrary(void *handle);

} // namespace quor::tools
