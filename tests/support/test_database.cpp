/*
 * Creates a database file, opens one connection to it and runs the test's SQL there. The
 * constructor throws if either step fails; the SQL helpers instead record a non-fatal test failure
 * and return.
 */
#include "tests/support/test_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "storage/database_schema.h"
#include "storage/sql_statement.h"

CTestDatabase::CTestDatabase() : path_(folder_ / "test.mdb") {
  if (!CreateTemplateDatabase(path_, sink)) throw std::runtime_error("no template database");
  connection_ = std::make_unique<CAdoConnection>(path_, sink);
  if (!connection_->IsOpen()) throw std::runtime_error("template database does not open");
}

void CTestDatabase::Exec(const std::string& sql) {
  CSqlStatement statement(*connection_, sql);
  EXPECT_TRUE(statement.Run()) << sql << ": " << statement.ErrorText();
}

std::string CTestDatabase::QueryText(const std::string& sql) {
  CSqlStatement statement(*connection_, sql);
  const auto step = statement.Step();
  EXPECT_NE(step, CSqlStatement::kError) << sql << ": " << statement.ErrorText();
  if (step != CSqlStatement::kRow) return "<none>";
  return statement.Text(0).value_or("NULL");
}

int CTestDatabase::CountRows(const std::string& sql) {
  CSqlStatement statement(*connection_, sql);
  int rows = 0;
  while (statement.Step() == CSqlStatement::kRow) ++rows;
  // Step ends the loop on an error as well as after the last row; this check tells the two apart.
  EXPECT_FALSE(statement.Failed()) << sql << ": " << statement.ErrorText();
  return rows;
}
