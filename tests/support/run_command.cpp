/*
 * Runs shell command lines through popen and quotes single words for them.
 */
#include "tests/support/run_command.h"

#include <cstdio>

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Single quotes allow no escapes, so a quote closes them, adds \' and reopens: it's becomes
  // 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = pclose(pipe);
  return result;
}
