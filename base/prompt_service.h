#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Every message box, question and file dialog of the program goes through one
// prompt service. The program installs the Qt one (widgets/qt_prompt_service.h);
// tests install a scripted one that answers from a script and records caption
// and text, so no test ever blocks on a modal window. The interface is Qt-free
// so that core classes (the experiment workflow) can ask questions too.

enum class PromptIcon { None, Information, Warning, Question, Error };

// What a file dialog shows. `filter` uses Qt's form, e.g.
// "Kelvora File(*.kelvora)"; `proposed_name` is the file name put into the
// name field of a save dialog.
struct FileDialogRequest {
  std::string title;
  std::string filter;
  std::string default_suffix;  // without the dot, e.g. "kelvora"
  std::filesystem::path initial_folder;
  std::string proposed_name;
};

class IPromptService {
 public:
  virtual ~IPromptService() = default;

  // A message box with one OK button.
  virtual void ShowMessage(const std::string& caption, const std::string& text,
                           PromptIcon icon) = 0;

  // A question with Yes and No; true for Yes. Closing the box counts as No.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;

  // File dialogs; nullopt when the operator cancels. A save dialog asks
  // before an existing file is replaced.
  virtual std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest& request) = 0;
};
