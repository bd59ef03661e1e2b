#pragma once

#include <string>
#include <string_view>
#include <vector>

// The check of a name typed for a new platform (new and save as). Platform
// names are told apart without regard to the case of ASCII letters, and once
// at least one platform is stored the typed name itself is taken in upper
// case; other characters (Chinese included) are kept as they are.
struct NewPlatformNameCheck {
  bool accepted = false;
  std::string name;          // the name to use when accepted
  std::string refusal_caption;
  std::string refusal_text;  // empty when accepted
};

NewPlatformNameCheck CheckNewPlatformName(std::string_view typed,
                                          const std::vector<std::string>& stored_names);

// `text` with the ASCII letters a to z turned to upper case.
std::string ToAsciiUpper(std::string_view text);
