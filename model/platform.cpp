/*
 * Keeps the channels and animal fields of a platform in two vectors and finds entries by position,
 * name or id with linear scans. Removing an entry shifts the later ones down, so a position holds
 * good only until the next removal. Adding does not check for duplicates: FindChannel and both
 * removals take the first match, while the translations between name and id take the last.
 */
#include "model/platform.h"

#include <algorithm>

void CPlatform::AddPlatformChannel(const CCountedPtr<CChannel>& channel) {
  // An empty pointer is stored and counted too, which is why the searches test each entry before
  // using it.
  channels_.push_back(channel);
}

bool CPlatform::GetChannel(int index, CCountedPtr<CChannel>& channel) const {
  if (index < 0 || index >= GetChannelCount()) return false;
  // Only the position is checked, so true can come with an empty pointer.
  channel = channels_[static_cast<std::size_t>(index)];
  return true;
}

bool CPlatform::GetChannelName(int index, std::string& name) const {
  if (index < 0 || index >= GetChannelCount()) return false;
  const auto& channel = channels_[static_cast<std::size_t>(index)];
  if (!channel) return false;
  name = channel->ChannelName;
  return true;
}

bool CPlatform::FindChannel(std::string_view name, CCountedPtr<CChannel>& channel) const {
  for (const auto& candidate : channels_) {
    if (candidate && candidate->ChannelName == name) {
      channel = candidate;
      return true;
    }
  }
  return false;
}

std::string CPlatform::ChannelNameById(int id) const {
  std::string name;
  // Channels not yet stored share the id -1; without this test, -1 would return the name of one of
  // them.
  if (id < 0) return name;
  for (const auto& channel : channels_) {
    // No early exit, so later matches overwrite: with ids 3, 5, 3 the third channel's name is
    // returned.
    if (channel && channel->ChannelID == id) name = channel->ChannelName;
  }
  return name;
}

int CPlatform::ChannelIdByName(std::string_view name) const {
  // Never another channel's id: a track stored under it would later be read
  // back onto the wrong channel.
  int id = -1;
  for (const auto& channel : channels_) {
    // A last match that is not stored yet gives -1 even when an earlier one has an id.
    if (channel && channel->ChannelName == name) id = channel->ChannelID;
  }
  return id;
}

bool CPlatform::RemoveChannel(std::string_view name) {
  const auto found = std::find_if(channels_.begin(), channels_.end(), [&](const auto& channel) {
    return channel && channel->ChannelName == name;
  });
  if (found == channels_.end()) return false;
  (*found)->ReleaseShapes();
  (*found)->FreeBuffers();
  channels_.erase(found);
  return true;
}

void CPlatform::AddAnimalField(std::string name, int type, std::string unit,
                               std::string description) {
  fields_.push_back(std::make_unique<CAnimalField>(std::move(name), type, std::move(unit),
                                                   std::move(description)));
}

void CPlatform::AddAnimalFieldPtr(std::unique_ptr<CAnimalField> field) {
  // Null is kept out because HasAnimalField and RemoveAnimalField use each entry without a test.
  if (field) fields_.push_back(std::move(field));
}

bool CPlatform::GetAnimalField(int index, std::string& name, int& type, std::string& unit,
                               std::string& description) const {
  const CAnimalField* field = GetAnimalFieldPtr(index);
  if (field == nullptr) return false;
  name = field->GetName();
  type = field->GetType();
  unit = field->GetUnit();
  description = field->GetDescription();
  return true;
}

const CAnimalField* CPlatform::GetAnimalFieldPtr(int index) const {
  if (index < 0 || index >= GetAnimalFieldCount()) return nullptr;
  return fields_[static_cast<std::size_t>(index)].get();
}

bool CPlatform::HasAnimalField(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const auto& field) { return field->GetName() == name; });
}

void CPlatform::RemoveAnimalField(std::string_view name) {
  const auto found = std::find_if(fields_.begin(), fields_.end(),
                                  [&](const auto& field) { return field->GetName() == name; });
  // Erasing destroys the field, so a pointer taken earlier from GetAnimalFieldPtr dangles from
  // here on.
  if (found != fields_.end()) fields_.erase(found);
}
