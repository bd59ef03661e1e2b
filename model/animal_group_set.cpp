#include "model/animal_group_set.h"

#include <algorithm>

#include "base/legacy_text.h"

CAnimal::CAnimal(std::string name, std::vector<std::string> field_values)
    : name_(std::move(name)), field_values_(std::move(field_values)) {}

bool CAnimal::GetFieldValue(int i, std::string& out) const {
  if (i < 0 || i >= static_cast<int>(field_values_.size())) return false;
  out = field_values_[static_cast<size_t>(i)];
  return true;
}

void CAnimal::SetFieldValues(std::vector<std::string> values) {
  field_values_ = std::move(values);
  edited_ = 1;
}

std::string CAnimalGroupSet::AnimalName(std::string_view group_name, int number) {
  std::string name(group_name);
  name += "-动物 ";
  name += FormatInt(number);
  return name;
}

bool CAnimalGroupSet::SetGroup(int index, std::string_view name, int animal_count,
                               const std::vector<std::string>& field_values) {
  if (index < 0 || index >= kMaxGroups) return false;
  if (LegacyByteLength(name) > kMaxGroupNameBytes) return false;
  if (animal_count < 0 || animal_count > kMaxAnimalCount) return false;
  if (field_values.size() > static_cast<size_t>(kMaxFieldValues)) return false;

  AnimalGroupRecord* found = FindGroupByIndexMutable(index);
  if (name.empty()) {
    if (found != nullptr) {
      RemoveGroupRecord(index);
      ClearSlot(index);
    }
    return true;
  }
  if (found != nullptr) {
    found->name = std::string(name);
    found->animal_count = animal_count;
    found->field_values = field_values;
  } else {
    auto record = std::make_unique<AnimalGroupRecord>();
    record->index = index;
    record->name = std::string(name);
    record->animal_count = animal_count;
    record->field_values = field_values;
    groups_.push_back(std::move(record));
  }
  if (animal_count > 0) RebuildGroupAnimals(index, name, animal_count, field_values);
  return true;
}

bool CAnimalGroupSet::GetGroup(int position, std::string& name, int& animal_count,
                               std::vector<std::string>& values) const {
  const AnimalGroupRecord* group = GetGroupAt(position);
  if (group == nullptr) return false;
  name = group->name;
  animal_count = group->animal_count;
  if (!group->field_values.empty()) values = group->field_values;
  return true;
}

const AnimalGroupRecord* CAnimalGroupSet::GetGroupAt(int position) const {
  if (position < 0 || position >= static_cast<int>(groups_.size())) return nullptr;
  return groups_[static_cast<size_t>(position)].get();
}

const AnimalGroupRecord* CAnimalGroupSet::FindGroup(std::string_view name) const {
  for (const auto& group : groups_) {
    if (group->name == name) return group.get();
  }
  return nullptr;
}

const AnimalGroupRecord* CAnimalGroupSet::FindGroupByIndex(int index) const {
  return const_cast<CAnimalGroupSet*>(this)->FindGroupByIndexMutable(index);
}

AnimalGroupRecord* CAnimalGroupSet::FindGroupByIndexMutable(int index) {
  AnimalGroupRecord* found = nullptr;
  for (const auto& group : groups_) {
    if (group->index == index) found = group.get();
  }
  return found;
}

int CAnimalGroupSet::GroupIndexByName(std::string_view name) const {
  const AnimalGroupRecord* group = FindGroup(name);
  return group != nullptr ? group->index : -1;
}

int CAnimalGroupSet::GetAnimalCount(std::string_view name) const {
  const AnimalGroupRecord* group = FindGroup(name);
  return group != nullptr ? group->animal_count : 0;
}

CAnimal* CAnimalGroupSet::FindAnimal(std::string_view name) {
  for (auto& slot : slots_) {
    for (auto& animal : slot) {
      if (animal->GetName() == name) return animal.get();
    }
  }
  return nullptr;
}

const CAnimal* CAnimalGroupSet::FindAnimal(std::string_view name) const {
  return const_cast<CAnimalGroupSet*>(this)->FindAnimal(name);
}

std::vector<const CAnimal*> CAnimalGroupSet::GetSlotAnimals(int index) const {
  std::vector<const CAnimal*> animals;
  if (index < 0 || index >= kMaxGroups) return animals;
  for (const auto& animal : slots_[static_cast<size_t>(index)]) animals.push_back(animal.get());
  return animals;
}

void CAnimalGroupSet::RebuildGroupAnimals(int index, std::string_view group_name,
                                          int animal_count,
                                          const std::vector<std::string>& field_values) {
  if (index < 0 || index >= kMaxGroups) return;
  ClearSlot(index);
  auto& slot = slots_[static_cast<size_t>(index)];
  for (int number = 1; number <= animal_count; ++number) {
    slot.push_back(std::make_unique<CAnimal>(AnimalName(group_name, number), field_values));
  }
}

void CAnimalGroupSet::RebuildAllAnimals(const std::vector<std::string>& field_values) {
  for (const auto& group : groups_) {
    RebuildGroupAnimals(group->index, group->name, group->animal_count, field_values);
  }
}

void CAnimalGroupSet::CollectEditedAnimals(std::vector<CAnimal*>& out) {
  for (auto& slot : slots_) {
    for (auto& animal : slot) {
      if (animal->IsEdited()) out.push_back(animal.get());
    }
  }
}

void CAnimalGroupSet::RemoveGroupRecord(int index) {
  std::erase_if(groups_, [index](const auto& group) { return group->index == index; });
}

void CAnimalGroupSet::ClearSlot(int index) {
  if (index < 0 || index >= kMaxGroups) return;
  slots_[static_cast<size_t>(index)].clear();
}
