#pragma once

#include <string>
#include <utility>

// One attribute recorded for every animal tested on a platform, for example
// body weight in grams or a strain as text. The definitions belong to the
// platform; the values live in the experiment's animal text.
class CAnimalField {
 public:
  static constexpr int kNumeric = 0;  // "数值": has a unit
  static constexpr int kText = 1;     // "文本": no unit

  CAnimalField(std::string name, int type, std::string unit, std::string description)
      : FiledName(std::move(name)),
        FieldType(type),
        FieldUnit(std::move(unit)),
        FieldDiscription(std::move(description)) {}

  const std::string& GetName() const { return FiledName; }
  int GetType() const { return FieldType; }
  const std::string& GetUnit() const { return FieldUnit; }
  const std::string& GetDescription() const { return FieldDiscription; }

 private:
  std::string FiledName;
  int FieldType;
  std::string FieldUnit;
  std::string FieldDiscription;
};
