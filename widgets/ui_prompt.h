#pragma once

#include "base/prompt_service.h"

class QDialog;
class QString;

// The prompt service of the widgets: the core's boxes and file dialogs plus
// modal dialogs. Every widget reaches it through Prompt(); the program uses
// the Qt implementation, tests install a scripted one with SetPrompt().
class IUiPromptService : public IPromptService {
 public:
  // Runs `dialog` modally; returns QDialog::Accepted or QDialog::Rejected.
  virtual int RunModal(QDialog& dialog) = 0;
};

// The installed service; the Qt one until SetPrompt() names another.
IUiPromptService& Prompt();
// Installs `service` (not owned); nullptr goes back to the Qt one.
void SetPrompt(IUiPromptService* service);
// While set, the Qt service opens no window, since nobody is there to
// answer (the program ends on a termination signal): messages go to
// standard error, questions are answered No, dialogs are cancelled.
void SetPromptUnattended(bool unattended);

// Short forms for widget code, taking Qt texts.
void ShowMessage(const QString& caption, const QString& text, PromptIcon icon);
bool AskYesNo(const QString& caption, const QString& text);
