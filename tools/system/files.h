// Files and folders beyond what the standard library offers, as the tool needs them. One
// implementation file per system beside this header.
#pragma once

#include <cstdio>
#include <string>

namespace quor::tools {

// The folder for temporary files: $TMPDIR or /tmp; the user's temporary folder on Windows.
std::string temporaryfolder();

// A new folder only this user can enter, in the temporary folder, named prefix followed by
// an unguessable part; false with the reason in error.
bool makeprivatefolder(const std::string &prefix, std::string &made, std::string &error);

// The folder where programs keep a user's data: $XDG_DATA_HOME, or ~/.local/share; on Windows
// %LOCALAPPDATA% (or $XDG_DATA_HOME when it names an absolute folder, so that a run can be
// pointed elsewhere as on other systems). Empty when none of them is set.
std::string userdataroot();
// How the help names the tool's data folder, userdataroot()'s quor folder.
extern const char *const DATA_FOLDER_TEXT;

bool isreadable(const std::string &path);
// Whether the file can be written, or files can be made in the folder.
bool iswritable(const std::string &path);

// A path that names the same file from any working directory ("/x", "C:\x", "\\server\x").
bool isabsolutepath(const std::string &path);
// What follows the last separator (either one on Windows); the whole path when it has none.
std::string lastcomponent(const std::string &path);
// The path up to its last separator ("." when it has none, "/" for a file at the root).
std::string parentfolder(const std::string &path);

// Holds an exclusive lock on an open file until it is closed or the process ends, so that a
// killed process leaves no stale lock; false when another process holds it.
bool lockopenfile(FILE *file);

} // namespace quor::tools
