/*
 * Turns one operator choice into control-box calls. Both functions check their arguments first and
 * reach the box only when every check has passed, so a refusal sends nothing. A result of
 * std::nullopt covers a completed request as well as a kind outside the known range.
 */
#include "plans/control_box_manual_check.h"

#include "stimulus/control_box.h"
#include "stimulus/stimulus_plan.h"

namespace {

constexpr const char* kNoChannel = "请选择相应的通道";

}  // namespace

std::optional<std::string> StartManualStimulus(CControlBox& box, int kind, int channel,
                                               int intensity, int frequency) {
  static constexpr const char* kNoIntensity[kStimulusKindCount] = {
      "请设置声音刺激强度", "请设置光刺激强度", "请设置电刺激强度", "请设置白噪声刺激强度"};
  // The kind is checked before it indexes kNoIntensity below.
  if (kind < 0 || kind >= kStimulusKindCount) return std::nullopt;
  if (channel < 0) return kNoChannel;
  if (intensity < 0) return kNoIntensity[kind];
  // Each case sets the values before the switch-on, so that the output does not start with earlier
  // ones.
  switch (kind) {
    case kStimulusVoice:
      if (frequency < 0) return "请设置声音刺激频率";
      box.SetVoiceIntensity(channel, intensity);
      box.SetVoiceFrequency(channel, frequency);
      box.VoiceOn(channel);
      break;
    case kStimulusLight:
      box.SetLightIntensity(channel, intensity);
      box.LightOn(channel);
      break;
    case kStimulusElectric:
      box.SetElectricIntensity(channel, intensity);
      box.ElectricOn(channel);
      break;
    default:
      box.SetWhiteNoiseIntensity(channel, intensity);
      box.WhiteNoiseOn(channel);
      break;
  }
  return std::nullopt;
}

std::optional<std::string> StopManualStimulus(CControlBox& box, int kind, int channel) {
  if (kind < 0 || kind >= kStimulusKindCount) return std::nullopt;
  if (channel < 0) return kNoChannel;
  box.Switch(kind, channel, false);
  return std::nullopt;
}
