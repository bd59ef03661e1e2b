#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CAnimal;
class CPlatform;

// One row of an animal's attribute list.
struct AnimalAttributeRow {
  std::string number;  // "1", "2", ...
  std::string item;    // the field's name, "name(unit)" for a numeric field
  std::string value;   // the animal's value
  int type = 1;        // CAnimalField::kNumeric (0) or text
  friend bool operator==(const AnimalAttributeRow&, const AnimalAttributeRow&) = default;
};

// True when `edited` could come from `original` by typing digits only into
// a numeric value: every character but a digit occurs in it at most as often
// as in the original (what was there may stay or go; nothing new but digits
// comes in).
bool IsNumericEdit(std::string_view original, std::string_view edited);

// The attribute values of one animal as an editable list: one row per value,
// labelled by the platform's field of that position. An edit of a value is
// stored in the experiment at once, with all the animal's values in row
// order. UI thread only.
class CAnimalAttributeEditor {
 public:
  // `store` writes the experiment's animal groups; false when it failed.
  CAnimalAttributeEditor(CAnimal& animal, const CPlatform* platform, std::function<bool()> store);

  const std::vector<AnimalAttributeRow>& GetRows() const { return rows_; }
  const CAnimal& GetAnimal() const { return animal_; }

  // The operator ended an edit of row `row` with `text`. A numeric row takes
  // only digits typed into its value (anything else leaves the row as it
  // was); every value is kept on one line. Then the values of every row go
  // to the animal and are stored. False when the row is refused or storing
  // failed (the animal keeps the new values then, as the list shows them).
  bool CommitEdit(int row, std::string_view text);

 private:
  CAnimal& animal_;
  std::function<bool()> store_;
  std::vector<AnimalAttributeRow> rows_;
};
