#pragma once

#include <optional>
#include <string>

class CControlBox;

// The manual control-box test: the operator switches one output of any
// channel with values picked from lists. A choice is a list position, -1
// when nothing is picked; the channel sent is the position (0 to 15) and
// every value sent is the position, which equals the number shown. No
// interval is set here.

// "开始" of the group of `kind`: the refusal text when the channel, the
// intensity or (for sound) the frequency is not picked, nothing sent;
// otherwise the kind's parameters, then its switch-on, and nullopt.
std::optional<std::string> StartManualStimulus(CControlBox& box, int kind, int channel,
                                               int intensity, int frequency = -1);
// "停止": "请选择相应的通道" without a channel; otherwise the kind's
// switch-off, and nullopt.
std::optional<std::string> StopManualStimulus(CControlBox& box, int kind, int channel);
