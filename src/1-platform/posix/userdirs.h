// Where the engine keeps its per-user files on a desktop that follows the XDG base
// directory conventions. Every function builds into the caller's buffer and fails rather
// than cut a path short.
#pragma once

namespace quor::posix {

// $HOME, or the password database's home folder when HOME is unset.
bool homefolder(char *buffer, int size);

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
bool configfolder(char *buffer, int size);

// Creates every missing folder of path (mode 0700); true when path is a folder afterwards.
bool makefolders(const char *path);

// A folder only this user can use, for lock files: $XDG_RUNTIME_DIR when it is an absolute
// path to a folder of ours, else $TMPDIR/quor-UID (or /tmp/quor-UID), created when missing
// and refused when it is not a private folder of this user.
bool runtimefolder(char *buffer, int size);

// Copies text into buffer; false (buffer empty) when it does not fit.
bool copypath(char *buffer, int size, const char *text);

// folder + '/' + name into buffer; false when it does not fit.
bool joinpath(char *buffer, int size, const char *folder, const char *name);

} // namespace quor::posix
