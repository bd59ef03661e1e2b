#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One group of animals of an experiment. The index (0 to 19) is the group's
// identity and the number of its animal slot in the set.
struct AnimalGroupRecord {
  int index = 0;
  std::string name;  // at most kMaxGroupNameBytes old-encoding bytes
  int animal_count = 0;
  std::vector<std::string> field_values;  // one per animal field of the platform
};

// One animal, named "<group>-动物 <number>". Its name is the MouseName of the
// animal's tracks.
class CAnimal {
 public:
  CAnimal(std::string name, std::vector<std::string> field_values);

  const std::string& GetName() const { return name_; }
  // Value i of the animal's attributes; false when i is not below their number.
  bool GetFieldValue(int i, std::string& out) const;
  const std::vector<std::string>& GetFieldValues() const { return field_values_; }
  // Replaces the values and marks the animal as individually edited.
  void SetFieldValues(std::vector<std::string> values);
  bool IsEdited() const { return edited_ != 0; }

 private:
  std::string name_;
  std::vector<std::string> field_values_;
  int edited_ = 0;
};

// The animal groups of the current experiment with their animals. Groups are
// listed in the order they were created, not by index; animals live in 20
// slots, slot i holding the animals of the group with index i.
class CAnimalGroupSet {
 public:
  static constexpr int kMaxGroups = 20;
  // Names were kept in a zero-terminated field of 52 bytes.
  static constexpr int kMaxGroupNameBytes = 51;
  // Bounds that keep a damaged stored text from building a huge model.
  static constexpr int kMaxAnimalCount = 9999;
  static constexpr int kMaxFieldValues = 1000;

  CAnimalGroupSet() = default;
  CAnimalGroupSet(const CAnimalGroupSet&) = delete;
  CAnimalGroupSet& operator=(const CAnimalGroupSet&) = delete;

  // The animal name of animal `number` of a group: "%s-动物 %d".
  static std::string AnimalName(std::string_view group_name, int number);

  // Creates, changes or (with an empty name) removes the group with that
  // index. A positive animal count recreates all the group's animals, each
  // with a copy of the values; a count of 0 leaves the slot as it was.
  // Refuses (false, nothing changed) an index outside 0 to 19, a name longer
  // than 51 bytes, a count outside 0 to kMaxAnimalCount or more than
  // kMaxFieldValues values.
  bool SetGroup(int index, std::string_view name, int animal_count,
                const std::vector<std::string>& field_values);

  int GetGroupCount() const { return static_cast<int>(groups_.size()); }
  // The group at that position of the list (not the group with that index).
  // `values` is replaced only when the group has values.
  bool GetGroup(int position, std::string& name, int& animal_count,
                std::vector<std::string>& values) const;
  const AnimalGroupRecord* GetGroupAt(int position) const;

  // The first group whose name equals the text exactly; null when none.
  const AnimalGroupRecord* FindGroup(std::string_view name) const;
  // The group with that index (the last one listed when several have it).
  const AnimalGroupRecord* FindGroupByIndex(int index) const;
  // The index of the first group of that name; -1 when none.
  int GroupIndexByName(std::string_view name) const;
  // The animal count of the first group of that name; 0 when none.
  int GetAnimalCount(std::string_view name) const;

  // The first animal of that name, slots 0 to 19, each in number order.
  CAnimal* FindAnimal(std::string_view name);
  const CAnimal* FindAnimal(std::string_view name) const;
  // The animals of slot `index` in number order (empty outside 0 to 19).
  std::vector<const CAnimal*> GetSlotAnimals(int index) const;

  // Deletes the animals of the slot and creates animals 1 to `animal_count`.
  void RebuildGroupAnimals(int index, std::string_view group_name, int animal_count,
                           const std::vector<std::string>& field_values);
  // Every group's animals rebuilt with the same values; individual values go.
  void RebuildAllAnimals(const std::vector<std::string>& field_values);
  // Appends every edited animal, slots 0 to 19, each in number order.
  void CollectEditedAnimals(std::vector<CAnimal*>& out);

  void RemoveGroupRecord(int index);
  void ClearSlot(int index);

 private:
  AnimalGroupRecord* FindGroupByIndexMutable(int index);

  std::vector<std::unique_ptr<AnimalGroupRecord>> groups_;
  std::array<std::vector<std::unique_ptr<CAnimal>>, kMaxGroups> slots_;
};
