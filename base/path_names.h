#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The program folder, which holds the user's data: config.ini, Kelvora.mdb
// with the accounts, Database/, and the control box's state file. It is
// KELVORA_HOME when set, otherwise $XDG_DATA_HOME/kelvora, and
// ~/.local/share/kelvora when that is unset. The build and the install never
// write into it.
std::filesystem::path ProgramFolder();

// The control box's outputs that may be on, in the program folder: the
// machine has one box, whoever logs in.
inline constexpr char kControlBoxStateFileName[] = "ControlBox.state";

// The folder of the running executable: the template database, the help
// file and whatever else the build or the install puts beside the program.
std::filesystem::path ExecutableFolder();

// Turns a name the operator typed (user, experiment, track, platform, plan)
// into one safe file-name component: '/', '\\', NUL and control characters
// become '_'. Empty names, "." and ".." are refused.
std::optional<std::string> MakeSafeFileComponent(std::string_view name);

// True when `candidate`, lexically normalised, lies strictly inside `folder`.
// Neither path has to exist; links are not followed.
bool IsInsideFolder(const std::filesystem::path& folder,
                    const std::filesystem::path& candidate);

// True when the path names an existing folder.
bool IsDirectory(const std::filesystem::path& path);

// Creates every missing folder of `path` (mode 0700). True when the folder
// exists afterwards.
bool MakeDirectoryPath(const std::filesystem::path& path);
