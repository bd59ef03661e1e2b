#include "widgets/qt_prompt_service.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <atomic>
#include <cstdio>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon ToQt(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Question: return QMessageBox::Question;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

CQtPromptService& QtPrompt() {
  static CQtPromptService service;
  return service;
}

IUiPromptService* g_installed = nullptr;
std::atomic<bool> g_unattended{false};

}  // namespace

CQtPromptService::CQtPromptService() : folders_(QDir::homePath().toStdString()) {}

std::optional<std::filesystem::path> CQtPromptService::RunFileDialog(const FileDialogRequest& request,
                                                                     bool save) {
  QFileDialog dialog(QApplication::activeWindow(), Q(request.title),
                     QString::fromStdString(folders_.StartFolder(request).string()), Q(request.filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(Q(request.default_suffix));
  if (!request.proposed_name.empty()) dialog.selectFile(Q(request.proposed_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const std::filesystem::path chosen(dialog.selectedFiles().front().toStdString());
  folders_.Remember(request, chosen);
  return chosen;
}

void CQtPromptService::ShowMessage(const std::string& caption, const std::string& text,
                                   PromptIcon icon) {
  if (g_unattended) {
    std::fprintf(stderr, "kelvora: %s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

bool CQtPromptService::AskYesNo(const std::string& caption, const std::string& text) {
  if (g_unattended) return false;
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::filesystem::path> CQtPromptService::AskOpenFile(const FileDialogRequest& request) {
  if (g_unattended) return std::nullopt;
  return RunFileDialog(request, false);
}

std::optional<std::filesystem::path> CQtPromptService::AskSaveFile(const FileDialogRequest& request) {
  if (g_unattended) return std::nullopt;
  return RunFileDialog(request, true);
}

int CQtPromptService::RunModal(QDialog& dialog) {
  return g_unattended ? QDialog::Rejected : dialog.exec();
}

IUiPromptService& Prompt() { return g_installed != nullptr ? *g_installed : QtPrompt(); }

void SetPrompt(IUiPromptService* service) { g_installed = service; }

void SetPromptUnattended(bool unattended) { g_unattended = unattended; }

void ShowMessage(const QString& caption, const QString& text, PromptIcon icon) {
  Prompt().ShowMessage(caption.toStdString(), text.toStdString(), icon);
}

bool AskYesNo(const QString& caption, const QString& text) {
  return Prompt().AskYesNo(caption.toStdString(), text.toStdString());
}
