/*
 * Turns an animal's attribute values into labelled rows and writes edits back. The constructor
 * builds the rows once; CommitEdit then checks one row, changes it, hands the whole list to the
 * animal and calls the store callback.
 */
#include "tracking/animal_attribute_editor.h"

#include <array>

#include "base/ini_file.h"
#include "base/legacy_text.h"
#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/platform.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsNumericEdit(std::string_view original, std::string_view edited) {
  std::array<int, 256> allowance{};
  // Indexed through unsigned char, since a plain char above 127 may be negative and would fall
  // outside the table.
  for (const char c : original) ++allowance[static_cast<unsigned char>(c)];
  for (const char c : edited) {
    if (IsDigit(c)) continue;
    // From "12.5", "3.75" passes because its one point uses up the allowance of 1; "1.2.3" fails
    // when the second point takes it to -1.
    if (--allowance[static_cast<unsigned char>(c)] < 0) return false;
  }
  return true;
}

CAnimalAttributeEditor::CAnimalAttributeEditor(CAnimal& animal, const CPlatform* platform,
                                               std::function<bool()> store)
    : animal_(animal), store_(std::move(store)) {
  const std::vector<std::string>& values = animal_.GetFieldValues();
  for (std::size_t i = 0; i < values.size(); ++i) {
    AnimalAttributeRow row;
    row.number = FormatInt(static_cast<long long>(i) + 1);
    row.value = values[i];
    std::string name, unit, description;
    int type = CAnimalField::kText;
    // Without a matching platform field the row keeps an empty item and the text type, so
    // CommitEdit takes whatever is typed there.
    if (platform &&
        platform->GetAnimalField(static_cast<int>(i), name, type, unit, description)) {
      row.item = type == CAnimalField::kNumeric ? name + "(" + unit + ")" : name;
      row.type = type;
    }
    rows_.push_back(std::move(row));
  }
}

bool CAnimalAttributeEditor::CommitEdit(int row, std::string_view text) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  AnimalAttributeRow& edited = rows_[row];
  // Compared with the last committed value, not the first one: once "12.5" has become "125", a
  // point is refused.
  if (edited.type == CAnimalField::kNumeric && !IsNumericEdit(edited.value, text)) return false;
  // Stored as the experiment's text will give it back.
  edited.value = StorableIniValue(text);

  std::vector<std::string> values;
  values.reserve(rows_.size());
  for (const AnimalAttributeRow& r : rows_) values.push_back(r.value);
  animal_.SetFieldValues(std::move(values));
  return store_ ? store_() : true;
}
