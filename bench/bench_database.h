#pragma once

// For benchmarks: a fresh user database made from the template schema in a
// temporary folder, removed with the folder when the object goes.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/error_sink.h"
#include "storage/ado_connection.h"
#include "storage/database_schema.h"

class CBenchUserDatabase {
 public:
  CBenchUserDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    const auto path = folder_ / "bench.mdb";
    if (!CreateTemplateDatabase(path, sink_)) throw std::runtime_error("template");
    connection_ = std::make_unique<CAdoConnection>(path, sink_);
  }
  ~CBenchUserDatabase() {
    connection_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CBenchUserDatabase(const CBenchUserDatabase&) = delete;
  CBenchUserDatabase& operator=(const CBenchUserDatabase&) = delete;

  CAdoConnection& Connection() { return *connection_; }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  // The benchmarks look at return values; the texts would only be noise.
  CNullErrorSink sink_;
  std::filesystem::path folder_;
  std::unique_ptr<CAdoConnection> connection_;
};
