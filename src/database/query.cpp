#include "database/column_kind.h"
#include "database/connection.h"
#include "util/text.h"

#include <cctype>

namespace {

class EmptyQuery final : public Query {
 public:
  const std::vector<ColumnInfo>& Columns() const override { return columns_; }
  bool Next() override { return false; }
  bool IsNull(size_t) override { return true; }
  ColumnKind ValueKind(size_t) override { return ColumnKind::Text; }
  int64_t AsInt64(size_t) override { return 0; }
  double AsDouble(size_t) override { return 0; }
  bool AsBool(size_t) override { return false; }
  std::string_view AsText(size_t) override { return {}; }
  bool AsDateTime(size_t, DateTimeParts&) override { return false; }

 private:
  std::vector<ColumnInfo> columns_;
};

}  // namespace

std::unique_ptr<Query> MakeEmptyQuery() { return std::make_unique<EmptyQuery>(); }

int Query::ColumnIndex(std::string_view name) const {
  const auto& cols = Columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (EqualsIgnoreCase(cols[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::string Query::DisplayText(size_t col) {
  std::string out;
  if (!IsNull(col)) AppendDisplayText(*this, col, ValueKind(col), out);
  return out;
}

std::string Query::DisplayText(std::string_view columnName) {
  int i = ColumnIndex(columnName);
  if (i < 0) throw DatabaseError("Campo \"" + std::string(columnName) + "\" não encontrado.");
  return DisplayText(static_cast<size_t>(i));
}
