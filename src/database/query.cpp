#include "database/column_kind.h"
#include "database/connection.h"
#include "util/text.h"

#include <cctype>

namespace velmora::database {

using namespace velmora::util;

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

std::unique_ptr<PreparedStatement> Connection::Prepare(std::string_view) { return nullptr; }

int Query::ColumnIndex(std::string_view name) const {
  const auto& cols = Columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (EqualsIgnoreCase(cols[i].name, name)) return static_cast<int>(i);
  return -1;
}

void Query::Read(size_t col, CellValue& v) {
  v.null = IsNull(col);
  if (v.null) return;
  v.kind = ValueKind(col);
  switch (v.kind) {
    case ColumnKind::Integer:
      v.integer = AsInt64(col);
      return;
    case ColumnKind::Decimal:
    case ColumnKind::Single:
      v.real = AsDouble(col);
      return;
    case ColumnKind::Bit:
      v.bit = AsBool(col);
      return;
    case ColumnKind::DateTime:
    case ColumnKind::Date:
    case ColumnKind::Time:
      v.dateOk = AsDateTime(col, v.date);
      if (!v.dateOk) v.text = AsText(col);
      return;
    case ColumnKind::FixedText:
    case ColumnKind::Text:
    case ColumnKind::Binary:
      v.text = AsText(col);
      return;
  }
}

std::string Query::DisplayText(size_t col) {
  std::string out;
  CellValue v;
  Read(col, v);
  if (!v.null) AppendDisplayText(v, out);
  return out;
}

std::string Query::DisplayText(std::string_view columnName) {
  int i = ColumnIndex(columnName);
  if (i < 0) throw DatabaseError("Campo \"" + std::string(columnName) + "\" não encontrado.");
  return DisplayText(static_cast<size_t>(i));
}

}  // namespace velmora::database
