#pragma once

// For GUI tests only (needs Qt): the scripted prompt plus modal dialogs.

#include <QDialog>

#include <deque>
#include <functional>

#include "tests/support/scripted_prompt.h"
#include "widgets/ui_prompt.h"

// Each modal dialog is handed to the next queued script, which may fill its
// fields and press its buttons; RunModal then returns the dialog's result
// without ever entering a modal loop. A dialog with no script is rejected and
// fails the test.
class CScriptedUiPrompt final : public CScriptedPrompt, public IUiPromptService {
 public:
  std::deque<std::function<void(QDialog&)>> dialog_scripts;

  void ShowMessage(const std::string& c, const std::string& t, PromptIcon i) override {
    CScriptedPrompt::ShowMessage(c, t, i);
  }
  bool AskYesNo(const std::string& c, const std::string& t) override {
    return CScriptedPrompt::AskYesNo(c, t);
  }
  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest& r) override {
    return CScriptedPrompt::AskOpenFile(r);
  }
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest& r) override {
    return CScriptedPrompt::AskSaveFile(r);
  }

  int RunModal(QDialog& dialog) override {
    log.push_back({Kind::Dialog, dialog.windowTitle().toStdString(), "", PromptIcon::None, {}});
    if (dialog_scripts.empty()) {
      ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
      return QDialog::Rejected;
    }
    auto script = std::move(dialog_scripts.front());
    dialog_scripts.pop_front();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    script(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
  }
};

// Installs a scripted prompt for the life of a test.
class CPromptInstaller {
 public:
  explicit CPromptInstaller(IUiPromptService& prompt) { SetPrompt(&prompt); }
  ~CPromptInstaller() { SetPrompt(nullptr); }
};
