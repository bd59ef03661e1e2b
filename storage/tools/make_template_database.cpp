// Build step: writes a fresh template database "Kelvora.mdb" at the path
// given, replacing the one an earlier build left there.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "storage/database_schema.h"

namespace {
class CStderrSink final : public IErrorSink {
 public:
  void Report(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.mdb\n", argv[0]);
    return 2;
  }
  const std::filesystem::path output = argv[1];
  std::error_code ec;
  std::filesystem::remove(output, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", output.c_str(), ec.message().c_str());
    return 1;
  }
  CStderrSink sink;
  return CreateTemplateDatabase(output, sink) ? 0 : 1;
}
