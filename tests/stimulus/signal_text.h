#pragma once

#include <string>
#include <vector>

#include "stimulus/stimulus_plan.h"

// One signal as text, for comparing plans: kind:start+duration, intensity,
// interval and, for sound, frequency.
inline std::string ShowSignal(const CStimulusSignal& s) {
  std::string text = std::to_string(s.GetKind()) + ":" + std::to_string(s.start) + "+" +
                     std::to_string(s.duration) + " i" + std::to_string(s.intensity) + " p" +
                     std::to_string(s.interval);
  if (s.GetKind() == kStimulusVoice) text += " f" + std::to_string(s.GetFrequency());
  return text;
}
inline std::vector<std::string> ShowSignals(const CStimulusPlan& plan) {
  std::vector<std::string> texts;
  for (const auto& s : plan.signals) texts.push_back(ShowSignal(*s));
  return texts;
}
