#pragma once
// The statement catalogue: every statement text the service can send to a database, each under a
// stable name, rendered with representative values by the same constants and builders the code
// runs (so the catalogue cannot drift from what is sent). `velmora01 statements` prints it for a
// database administrator to review what the service reads and writes and to grant its logins the
// rights they need; the tests prepare every SQLite text against the fixture schema and parse every
// T-SQL text with a T-SQL grammar.
//
// Not listed: statements written by others and only passed through (the administrator's ad-hoc
// SQL, the central service's SQL web method, the apps' `select` and `filtro` texts beyond the
// representative ones shown), transaction control (driver calls, or BEGIN/COMMIT/ROLLBACK on
// SQLite), and the demo's own fixture set-up.
#include <optional>
#include <string>
#include <vector>

#include "util/sql_builder.h"

namespace velmora::service {
struct StatementEntry {
  std::string name;    // "layer/Constant or builder[:qualifier]", unique within a dialect
  std::string origin;  // the C++ name of the constant or builder
  util::SqlDialect dialect = util::SqlDialect::TSql;
  // Where it runs: "ERP" (the head-office or a store database, with the service's own tables)
  // or "PALVO_LOJAS" (the multi-store catalogue).
  std::string database;
  std::string text;  // exactly as sent (":name" marks a bound parameter)
  // Creates the service's own tables or columns when missing (runs at start-up).
  bool schema = false;
  // T-SQL only: the construct the test suite's T-SQL grammar cannot parse, when the text uses
  // one; such entries get a narrower check. Empty otherwise.
  std::string grammarGap;
};

// The entries of one dialect, or of both (T-SQL first) without one. Entries that change the
// schema come before those that use what they create.
std::vector<StatementEntry> StatementCatalogue(
    std::optional<util::SqlDialect> dialect = std::nullopt);

// For reading: a summary line, then each entry as a comment line with its name, dialect,
// database and origin, followed by its text and a blank line.
std::string StatementCatalogueText(const std::vector<StatementEntry>& entries);
// For tools: a JSON array of objects {name, origin, dialect ("tsql"|"sqlite"), database, schema,
// grammar_gap (T-SQL only), text}.
std::string StatementCatalogueJson(const std::vector<StatementEntry>& entries);

// "tsql" / "sqlite", as the command line and the JSON form write the dialect.
const char* DialectName(util::SqlDialect dialect);

// The indexes on the ERP's tables that the statements are written to use (the same CREATE INDEX
// text in both dialects), for the database administrator: each with the statements it serves, as
// SQL comments and statements to run, or as a JSON array of {name, table, columns, used_by, text}.
std::string StatementIndexesText();
std::string StatementIndexesJson();

}  // namespace velmora::service
