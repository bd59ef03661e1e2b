/*
 * Lets C++ tests check a workbook file through a Python script run in a child process. Each check
 * function writes the expected content to a file beside the one under test, as JSON for cells or
 * as raw bytes for a stream, and hands both paths to Run. Run forks the interpreter, collects
 * everything it prints and turns its exit status into the result. With no interpreter configured,
 * Run returns a failed result that carries the reason, and starts no process.
 */
#include "tests/xls/xlrd_reader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

std::string JsonString(const std::u16string& text) {
  std::string out = "\"";
  char buffer[8];
  for (char16_t u : text) {
    if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
      out.push_back(static_cast<char>(u));
    } else {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(u));
      out += buffer;
    }
  }
  return out + "\"";
}

CXlrdResult Run(const std::vector<std::string>& args) {
  CXlrdResult result;
  const std::string reason = XlrdUnavailableReason();
  if (!reason.empty()) {
    result.output = reason;
    return result;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_strings = {KELVORA_XLRD_PYTHON, KELVORA_XLRD_SCRIPT};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_strings, which must be complete by now: a later insertion could
  // move the strings.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child sends both stdout and stderr into the pipe, so a Python traceback ends up in the
  // output too. If execv returns, _exit(127) ends the child without flushing stdio buffers copied
  // from the parent.
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // Read to the end before waiting: a child with more output than the pipe holds would block
  // forever if the parent waited first. The parent's write end must be closed by now, or read
  // would never report the end.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal counts as a failure.
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace

std::string XlrdUnavailableReason() {
  if (std::string(KELVORA_XLRD_PYTHON).empty()) {
    return "no Python interpreter that can import xlrd was found at configure time "
           "(install python3-xlrd for /usr/bin/python3, or set KELVORA_XLRD_PYTHON)";
  }
  return {};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a late write error to light; the destructor would swallow it. A failed
  // open is caught as well.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

CXlrdResult CheckCellsWithXlrd(const std::filesystem::path& path, const std::vector<CXlrdSheet>& expected) {
  std::string json = "{\"sheets\": [";
  for (size_t s = 0; s < expected.size(); ++s) {
    if (s) json += ", ";
    json += "{\"name\": " + JsonString(expected[s].name) +
            ", \"cells\": [";
    for (size_t i = 0; i < expected[s].cells.size(); ++i) {
      const CXlrdCell& c = expected[s].cells[i];
      if (i) json += ", ";
      char number[64];
      // 17 significant digits bring a double back unchanged.
      std::snprintf(number, sizeof number, "%.17g", c.number);
      json += "[" + std::to_string(c.row) + ", " + std::to_string(c.column) + ", " +
              (c.is_number ? std::string(number) : JsonString(c.text)) + "]";
    }
    json += "]}";
  }
  json += "]}\n";
  const std::filesystem::path expected_path = path.string() + ".expected.json";
  WriteBytes(expected_path, std::vector<uint8_t>(json.begin(), json.end()));
  return Run({"cells", path.string(), expected_path.string()});
}

CXlrdResult CheckStreamWithXlrd(const std::filesystem::path& path, const std::string& name,
                                const std::vector<uint8_t>& expected) {
  const std::filesystem::path expected_path = path.string() + ".stream";
  WriteBytes(expected_path, expected);
  return Run({"stream", path.string(), name, expected_path.string()});
}
