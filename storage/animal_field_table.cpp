/*
 * Stores a platform's animal fields as table rows and reads them back. Each operation opens the
 * table first and gives up if that fails, then binds its values to a statement on the shared
 * connection and runs it. SaveField only inserts, so changed fields are rewritten by ClearFields
 * followed by one SaveField per field in the wanted order, which the rowid sorting of the reads
 * then reproduces. The names from GetFieldNames are the keys that ReadField looks up.
 */
#include "storage/animal_field_table.h"

#include "storage/sql_statement.h"

CAnimalFieldTable::CAnimalFieldTable(CAdoConnection& connection)
    : CTableAccess(connection, "AnimalField") {}

bool CAnimalFieldTable::SaveField(std::string_view platform_name, const CAnimalField& field) {
  if (!OpenTable()) return false;
  CSqlStatement insert(connection_, R"(INSERT INTO "AnimalField"
      ("PlatformName", "FiledName", "FieldType", "FieldUnit", "FieldDiscription")
      VALUES (?1, ?2, ?3, ?4, ?5))");
  insert.BindText(1, platform_name);
  insert.BindText(2, field.GetName());
  insert.BindInt(3, field.GetType());
  // The type decides, not the unit text: a text field that carries the unit "g" is still stored
  // with NULL.
  if (field.GetType() == CAnimalField::kNumeric) {
    insert.BindText(4, field.GetUnit());
  } else {
    insert.BindNull(4);
  }
  insert.BindText(5, field.GetDescription());
  if (insert.Run()) return true;
  Report("保存动物信息异常");
  return false;
}

bool CAnimalFieldTable::ClearFields(std::string_view platform_name) {
  if (!OpenTable()) return false;
  CSqlStatement remove(connection_, R"(DELETE FROM "AnimalField" WHERE "PlatformName" = ?1)");
  remove.BindText(1, platform_name);
  if (remove.Run()) return true;
  Report("清空动物信息异常");
  return false;
}

std::vector<std::string> CAnimalFieldTable::GetFieldNames(std::string_view platform_name,
                                                          bool* ok) {
  std::vector<std::string> names;
  // Cleared before anything can return, so a table that fails to open also counts as a failure.
  if (ok != nullptr) *ok = false;
  if (!OpenTable()) return names;
  CSqlStatement select(connection_, R"(SELECT "FiledName" FROM "AnimalField"
      WHERE "PlatformName" = ?1 AND "FiledName" IS NOT NULL ORDER BY rowid)");
  select.BindText(1, platform_name);
  while (select.Step() == CSqlStatement::kRow) names.push_back(select.Text(0).value_or(""));
  // The loop ends both at the last row and on an error; only this check tells a complete list from
  // a cut-off one.
  if (select.Failed()) {
    Report("读取动物属性信息异常");
    return names;
  }
  if (ok != nullptr) *ok = true;
  return names;
}

bool CAnimalFieldTable::ReadField(std::string_view platform_name, std::string_view field_name,
                                  std::unique_ptr<CAnimalField>& field) {
  if (!OpenTable()) return false;
  CSqlStatement select(connection_, R"(SELECT "FieldType", "FieldUnit", "FieldDiscription"
      FROM "AnimalField" WHERE "PlatformName" = ?1 AND "FiledName" = ?2
      ORDER BY rowid LIMIT 1)");
  select.BindText(1, platform_name);
  select.BindText(2, field_name);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report("读取动物信息异常");
    return false;
  }
  // No matching row is an ordinary outcome, so it returns false without a report.
  if (step == CSqlStatement::kDone) return false;
  const int type = select.Int(0, 0);
  std::string unit = type == CAnimalField::kNumeric ? select.Text(1).value_or("") : std::string();
  field = std::make_unique<CAnimalField>(std::string(field_name), type, std::move(unit),
                                         select.Text(2).value_or(""));
  return true;
}
