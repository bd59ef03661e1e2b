#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/prompt_service.h"

// A prompt service for tests: it records every box with its caption and text
// and answers questions and file dialogs from queues the test fills. A
// question or file dialog with no answer queued fails the test and is
// answered No / Cancel, so a test never blocks.
class CScriptedPrompt : public IPromptService {
 public:
  enum class Kind { Message, Question, OpenFile, SaveFile, Dialog };
  struct Entry {
    Kind kind;
    std::string caption;
    std::string text;  // the message or question; the title for file dialogs
    PromptIcon icon = PromptIcon::None;
    FileDialogRequest request;  // file dialogs only
  };

  std::vector<Entry> log;
  std::deque<bool> yes_no_answers;
  std::deque<std::optional<std::filesystem::path>> file_answers;

  void ShowMessage(const std::string& caption, const std::string& text, PromptIcon icon) override {
    log.push_back({Kind::Message, caption, text, icon, {}});
  }

  bool AskYesNo(const std::string& caption, const std::string& text) override {
    log.push_back({Kind::Question, caption, text, PromptIcon::Question, {}});
    if (yes_no_answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << caption << " / " << text;
      return false;
    }
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
  }

  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest& request) override {
    return NextFile(Kind::OpenFile, request);
  }
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest& request) override {
    return NextFile(Kind::SaveFile, request);
  }

  // The texts of all message boxes, in order.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : log)
      if (e.kind == Kind::Message) texts.push_back(e.text);
    return texts;
  }

  // Everything shown, as "caption|text" lines, in order.
  std::vector<std::string> Transcript() const {
    std::vector<std::string> lines;
    for (const auto& e : log) lines.push_back(e.caption + "|" + e.text);
    return lines;
  }

  // The boxes, questions and file dialogs shown since the last call, as
  // "caption|text" lines in order, leaving out modal dialogs; empties the log.
  std::vector<std::string> TakeMessages() {
    std::vector<std::string> lines;
    for (const auto& e : log) {
      if (e.kind != Kind::Dialog) lines.push_back(e.caption + "|" + e.text);
    }
    log.clear();
    return lines;
  }

  // True when every queued answer was used.
  bool AllAnswersUsed() const { return yes_no_answers.empty() && file_answers.empty(); }

 private:
  std::optional<std::filesystem::path> NextFile(Kind kind, const FileDialogRequest& request) {
    log.push_back({kind, "", request.title, PromptIcon::None, request});
    if (file_answers.empty()) {
      ADD_FAILURE() << "unexpected file dialog: " << request.title;
      return std::nullopt;
    }
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
  }
};
