#pragma once

#include "base/file_dialog_folders.h"
#include "widgets/ui_prompt.h"

// The program's prompt service: QMessageBox, QFileDialog and QDialog::exec(),
// owned by the active window (or by none before the main window exists).
class CQtPromptService final : public IUiPromptService {
 public:
  CQtPromptService();

  void ShowMessage(const std::string& caption, const std::string& text, PromptIcon icon) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest& request) override;
  int RunModal(QDialog& dialog) override;

 private:
  std::optional<std::filesystem::path> RunFileDialog(const FileDialogRequest& request, bool save);

  CFileDialogFolders folders_;
};
