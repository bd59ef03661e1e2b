/*
 * Refuses an empty name or one already stored, comparing both in ASCII upper case, and otherwise
 * returns the name to use.
 */
#include "arena/new_platform_name.h"

std::string ToAsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

NewPlatformNameCheck CheckNewPlatformName(std::string_view typed,
                                          const std::vector<std::string>& stored_names) {
  NewPlatformNameCheck check;
  if (typed.empty()) {
    check.refusal_caption = "实验平台";
    check.refusal_text = "平台名称不能为空";
    return check;
  }
  // With nothing stored, Lab1 stays Lab1; with a stored name it becomes LAB1, the form the loop
  // compares.
  check.name = stored_names.empty() ? std::string(typed) : ToAsciiUpper(typed);
  for (const std::string& stored : stored_names) {
    if (ToAsciiUpper(stored) == check.name) {
      check.refusal_caption = "平台";
      check.refusal_text = "平台名不能重复:平台" + check.name + "已经存在!";
      return check;
    }
  }
  check.accepted = true;
  return check;
}
