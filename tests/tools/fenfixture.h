// A position for the tools' tests, read as every command reads one; text that does not read is
// the test's failure.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fen.h"

namespace quor::tools {

inline Position fromfen(const char *text) {
    Position position{};
    std::string reason;
    EXPECT_TRUE(parsefen(text, position, reason)) << text << ": " << reason;
    return position;
}

} // namespace quor::tools
