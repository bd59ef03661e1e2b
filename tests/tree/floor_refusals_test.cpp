// The build refuses a library that breaks the floors: configuring stops
// before anything is compiled, and what a library calls or includes without
// linking it fails its build. Each case makes a small project that uses the
// build's own helpers and floor table, set up as the case says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct RefusalCase {
  const char* name;
  // CMake lines after the helpers are included; a.cpp exists.
  const char* lines;
  // Part of the refusal; empty when the project must configure.
  const char* refusal;
};

const RefusalCase kCases[] = {
    {"libraries that keep to their floors configure",
     "kelvora_add_library(base SOURCES a.cpp)\n"
     "kelvora_add_library(model SOURCES a.cpp DEPENDS kelvora_base)\n"
     "kelvora_add_library(storage SOURCES a.cpp DEPENDS kelvora_model)\n",
     ""},
    {"a library that links one above it",
     "kelvora_add_library(tracking SOURCES a.cpp)\n"
     "kelvora_add_library(storage SOURCES a.cpp DEPENDS kelvora_tracking)\n",
     "kelvora_storage (storage/, floor 4) may not link kelvora_tracking (tracking/, floor 5): it "
     "lies above"},
    {"a library that links one not made before it",
     "kelvora_add_library(model SOURCES a.cpp DEPENDS kelvora_storage)\n",
     "kelvora_model links kelvora_storage, which is not made before it"},
    {"a Qt-free library that links a widget library below it",
     "kelvora_add_library(widgets WIDGETS SOURCES a.cpp)\n"
     "kelvora_add_library(app SOURCES a.cpp DEPENDS kelvora_widgets)\n",
     "kelvora_app is Qt-free and may not link the widget library kelvora_widgets"},
    {"a Qt-free library that links Qt",
     "kelvora_add_library(model SOURCES a.cpp LIBS Qt6::Gui)\n",
     "kelvora_model is Qt-free and may not link Qt6::Gui"},
    {"a library named in DEPENDS that stands on no floor",
     "add_library(other STATIC a.cpp)\n"
     "kelvora_add_library(model SOURCES a.cpp DEPENDS other)\n",
     "kelvora_model names other in DEPENDS, which is no library of a floor: use LIBS"},
    {"a folder on no floor",
     "kelvora_add_library(shell SOURCES a.cpp)\n",
     "shell/ is on no floor of cmake/floors.txt"},
    {"a core test that links a widget library",
     "kelvora_add_library(widgets WIDGETS SOURCES a.cpp)\n"
     "add_core_test(tree/example SOURCES a.cpp LIBS kelvora_widgets)\n",
     "the core test tree/example may not link the widget library kelvora_widgets"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FloorRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A project in `dir` that includes the build's helpers, then `lines`.
void WriteProject(const CTempDir& dir, const std::string& lines) {
  const char* source_dir = std::getenv("KELVORA_TEST_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  fs::create_directory_symlink(fs::path(source_dir) / "cmake", dir / "cmake");
  std::ofstream(dir / "a.cpp") << "int a() { return 0; }\n";
  std::ofstream(dir / "CMakeLists.txt")
      << "cmake_minimum_required(VERSION 3.25)\n"
         "project(FloorCheck LANGUAGES CXX)\n"
         "include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/KelvoraHelpers.cmake\")\n"
      << lines;
}

CommandResult Configure(const CTempDir& dir) {
  return RunCommand(ShellQuoted(KELVORA_CMAKE_COMMAND) + " -G Ninja -S " +
                    ShellQuoted(dir.path().string()) + " -B " + ShellQuoted((dir / "build").string()));
}

// CMake folds long messages over lines; a reason is looked for unfolded.
bool Says(const std::string& output, const std::string& reason) {
  std::string unfolded;
  for (const char ch : output) {
    if (ch == '\n') continue;
    if (ch == ' ' && !unfolded.empty() && unfolded.back() == ' ') continue;
    unfolded += ch;
  }
  return unfolded.find(reason) != std::string::npos;
}

// A command that must succeed when `refusal` is empty, else fail saying it.
void ExpectOutcome(const CommandResult& result, const std::string& refusal) {
  if (refusal.empty()) {
    EXPECT_EQ(result.status, 0) << result.output;
    return;
  }
  EXPECT_NE(result.status, 0) << result.output;
  EXPECT_TRUE(Says(result.output, refusal)) << result.output;
}

TEST_P(FloorRefusal, ConfiguringStopsWithItsReason) {
  const RefusalCase& c = GetParam();
  CTempDir project;
  ASSERT_NO_FATAL_FAILURE(WriteProject(project, c.lines));
  ExpectOutcome(Configure(project), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Build, FloorRefusal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// What configuring cannot see, building does: model/ below calls into and
// includes from base/ and storage/, and builds only what it links.
struct BuildCase {
  const char* name;
  const char* depends;  // model's DEPENDS
  const char* source;   // model's one source
  const char* refusal;  // part of the build's error; empty when it builds
};

const BuildCase kBuildCases[] = {
    {"a library that links what it uses builds", "kelvora_base",
     "#include \"base/b.h\"\nint c() { return b(); }\n", ""},
    {"a call into a library it does not link fails its link check", "",
     "int b();\nint c() { return b(); }\n", "undefined reference to `b()'"},
    {"an include of a folder it does not link is not found", "kelvora_base",
     "#include \"storage/s.h\"\nint c() { return s(); }\n", "storage/s.h: No such file"},
};

void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name; }

class FloorLinkCheck : public ::testing::TestWithParam<BuildCase> {};

TEST_P(FloorLinkCheck, ALibraryBuildsOnlyWithWhatItLinks) {
  const BuildCase& c = GetParam();
  CTempDir project;
  ASSERT_NO_FATAL_FAILURE(WriteProject(
      project, std::string("kelvora_add_library(base SOURCES base/b.cpp)\n"
                           "kelvora_add_library(model SOURCES model/c.cpp DEPENDS ") +
                   c.depends + ")\nkelvora_add_library(storage SOURCES storage/s.cpp)\n"));
  for (const char* folder : {"base", "model", "storage"}) fs::create_directory(project / folder);
  std::ofstream(project / "base/b.h") << "int b();\n";
  std::ofstream(project / "base/b.cpp") << "int b() { return 2; }\n";
  std::ofstream(project / "storage/s.h") << "inline int s() { return 3; }\n";
  std::ofstream(project / "storage/s.cpp") << "int t() { return 4; }\n";
  std::ofstream(project / "model/c.cpp") << c.source;
  const CommandResult configured = Configure(project);
  ASSERT_EQ(configured.status, 0) << configured.output;

  const CommandResult built = RunCommand(ShellQuoted(KELVORA_CMAKE_COMMAND) + " --build " +
                                         ShellQuoted((project / "build").string()) +
                                         " --target kelvora_model_link_check");
  ExpectOutcome(built, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Build, FloorLinkCheck, ::testing::ValuesIn(kBuildCases),
                         [](const ::testing::TestParamInfo<BuildCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
