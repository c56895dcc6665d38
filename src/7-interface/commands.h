// The host's text channel: one command line in, one reply text out.
#pragma once

namespace quor {

// Runs one command ("name", "exit", "initquor", "about", "help", "staticevaluation POS",
// "perft POS DEPTH", "set NAME VALUE", "get NAME"). reply holds REPLY_SIZE characters and is
// left as it was when the command gives no text. Returns 1 when handled, 0 when the command
// is not known or a setting could not be stored (and for "set allscores").
int enginecommandtext(const char *command, char *reply);

// The settings store's values, read once per process by the first command.
void loadsettings();

// The table size the "hashsize" command gives for a request of megabytes: a power of two
// of entries between HASHSIZE_MIN_MBYTES and HASHSIZE_MAX_MBYTES megabytes.
constexpr int HASHSIZE_MIN_MBYTES = 1;
constexpr int HASHSIZE_MAX_MBYTES = 2048;
unsigned hashsizeentries(int megabytes);

} // namespace quor
