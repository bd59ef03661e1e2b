#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/animal_field.h"
#include "storage/table_access.h"

// Table "AnimalField": one row per animal field of a platform, keyed by
// platform name and field name; the rows of a platform, in table order, are
// the order of its fields. Names compare byte for byte, letter case
// included. Each operation reports its fixed text and fails when the
// database fails; the caller that rewrites a platform's fields wraps
// ClearFields and the SaveField calls in one CSqlTransaction.
class CAnimalFieldTable : public CTableAccess {
 public:
  explicit CAnimalFieldTable(CAdoConnection& connection);

  // Adds one row; "FieldUnit" is written only for a numeric field (NULL for
  // a text field). "保存动物信息异常" on failure.
  bool SaveField(std::string_view platform_name, const CAnimalField& field);

  // Deletes every row of the platform; true also when it had none.
  // "清空动物信息异常" on failure.
  bool ClearFields(std::string_view platform_name);

  // The field names of the platform in table order (rows without a name are
  // skipped: no field could be read by them). On failure
  // "读取动物属性信息异常", `ok` false and the names read before it.
  std::vector<std::string> GetFieldNames(std::string_view platform_name, bool* ok = nullptr);

  // The first row of the platform with that field name, as a new field:
  // NULL "FieldType" reads 0; the unit is read only for type 0 (NULL reads
  // empty); NULL remark reads empty. False and `field` untouched when no row
  // matches; "读取动物信息异常" on failure.
  bool ReadField(std::string_view platform_name, std::string_view field_name,
                 std::unique_ptr<CAnimalField>& field);
};
