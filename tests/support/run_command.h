#pragma once

#include <string>

// `text` as one word of a shell command line.
std::string ShellQuoted(const std::string& text);

struct CommandResult {
  int status = -1;     // as pclose gives it; -1 when the command could not start
  std::string output;  // standard output and error
};

// Runs a shell command line and gathers what it writes.
CommandResult RunCommand(const std::string& command);
