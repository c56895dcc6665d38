// The messages between the match runner and its engine workers. A message is one header
// line, "K field field ... length", followed by length bytes of text (an engine's reply may
// hold newlines, so it is counted rather than ended). K says what it is:
//   parent to worker   C: an enginecommand text      G: getmove (side flags budget board)
//                      S: raise the stop flag of the search under way (no answer)
//   worker to parent   R: ready (1 and the engine's name, or 0 and why it failed)
//                      C: handled and the reply      G: result readable board seconds reply
#pragma once

#include <string>
#include <vector>

#include "board/position.h"

namespace quor::tools {

struct WorkerMessage {
    char kind = 0;
    std::vector<std::string> fields;
    std::string text;
};

std::string encodemessage(char kind, const std::vector<std::string> &fields, const std::string &text);

// Takes the first whole message off the front of buffer. False when it is not all there
// yet; a header that does not parse sets broken.
bool takemessage(std::string &buffer, WorkerMessage &message, bool &broken);

// The four bitboards as fields, and back; false on a field that is not a number.
void boardfields(const Position &position, std::vector<std::string> &fields);
bool readboardfields(const std::vector<std::string> &fields, size_t first, Position &position);

// A field as a number; false when it is not one.
bool fieldnumber(const std::string &field, int64_t &value);
bool fielddouble(const std::string &field, double &value);

} // namespace quor::tools
