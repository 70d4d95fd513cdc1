// The forward-only cursor of the ODBC backend. Every column of a row is read when the row is
// fetched (drivers need SQLGetData in column order), into one cell per column.
#include <charconv>
#include <cstring>

#include "database/column_kind.h"
#include "database/odbc_session.h"

namespace velmora::database {

using namespace velmora::util;

namespace {

constexpr SQLSMALLINT kSsTime2 = -154;

// Types without a case here, SQL_VARCHAR and SQL_WVARCHAR among them, count as Text.
ColumnKind KindFromSqlType(SQLSMALLINT t) {
  switch (t) {
    case SQL_BIT:
      return ColumnKind::Bit;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return ColumnKind::Integer;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ColumnKind::Decimal;
    case SQL_REAL:
      return ColumnKind::Single;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_DATETIME:
      return ColumnKind::DateTime;
    case SQL_TYPE_DATE:
      return ColumnKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSsTime2:
      return ColumnKind::Time;
    case SQL_CHAR:
    case SQL_WCHAR:
      return ColumnKind::FixedText;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return ColumnKind::Binary;
    default:
      return ColumnKind::Text;
  }
}

// How a column's values are fetched.
enum class Fetch { Integer, Double, Bit, Timestamp, Date, Text, Binary };

// One column's value in the current row, reused from row to row. `integer` and `number` are not
// cleared in between, so they mean something only when `null` is false and `kind` calls for them.
struct Cell {
  bool null = true;
  ColumnKind kind = ColumnKind::Text;
  int64_t integer = 0;
  double number = 0;
  bool bit = false;
  bool dateOk = false;
  bool hasText = false;  // `text` holds the value (read as text, or rendered on demand)
  DateTimeParts date;
  std::string text;
};

// Succeeds only if the whole text is an integer that fits. "12.5" returns false although `out`
// already holds 12, so callers must go by the result.
bool ParseInt(std::string_view s, int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// from_chars ignores the locale: the decimal separator is a point, and "12,5" is refused.
bool ParseDouble(std::string_view s, double& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Owns the statement handle and shares the session, so the session outlives a Close() of the
// connection while a query is still open. The constructor settles how each column is fetched;
// Next() then fills the cells, and the accessors read only from them.
class OdbcQuery final : public Query {
 public:
  OdbcQuery(std::shared_ptr<OdbcSession> session, SQLHSTMT stmt)
      : session_(std::move(session)), stmt_(stmt) {
    // OdbcConnection::EndUse refuses the session while this count is above zero.
    ++session_->openQueries;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt_, &n);
    const bool sqlite = session_->dialect == SqlDialect::SQLite;
    for (SQLSMALLINT i = 1; i <= n; ++i) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(i), name,
                            static_cast<SQLSMALLINT>(std::size(name)), &nameLen, &type, &size,
                            &digits, &nullable));
      ColumnInfo info;
      // The driver reports the full length even when the name was cut: for 300 characters nameLen
      // is 300, but the buffer holds 255 and the terminator.
      info.name =
          FromWide(name, std::min<size_t>(static_cast<size_t>(nameLen), std::size(name) - 1));
      info.kind = KindFromSqlType(type);
      Fetch fetch = FetchFor(info.kind);
      if (sqlite) {
        // The SQLite driver reports most declared types as text; its type name is the
        // declaration, which says what the values are. Values are read as text and converted.
        SQLWCHAR typeName[128] = {};
        SQLSMALLINT typeLen = 0;
        SQLLEN unused = 0;
        // Unlike SQLDescribeColW, this call measures the buffer and the returned length in bytes,
        // hence the sizeof here and the division below.
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt_, static_cast<SQLUSMALLINT>(i), SQL_DESC_TYPE_NAME,
                                           typeName, sizeof typeName, &typeLen, &unused))) {
          std::string declared =
              FromWide(typeName, std::min<size_t>(static_cast<size_t>(typeLen) / sizeof(SQLWCHAR),
                                                  std::size(typeName) - 1));
          // A declaration that is not recognised keeps the kind found from the SQL type.
          if (auto k = KindFromTypeName(declared)) info.kind = *k;
        }
        // SQLite types each value rather than the column, so an integer column may hold "abc".
        // Fetching text lets ConvertText decide value by value.
        fetch = info.kind == ColumnKind::Binary ? Fetch::Binary : Fetch::Text;
      }
      columns_.push_back(std::move(info));
      fetch_.push_back(fetch);
    }
    cells_.resize(columns_.size());
  }

  // The handle is freed in the body, before the members go: releasing session_ may drop the last
  // reference and disconnect.
  ~OdbcQuery() override {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    --session_->openQueries;
  }

  const std::vector<ColumnInfo>& Columns() const override { return columns_; }

  // Overwrites the cells of the previous row. Once the end is reached, done_ keeps later calls
  // from fetching again.
  bool Next() override {
    if (done_) return false;
    SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
      done_ = true;
      return false;
    }
    Check(rc);
    for (size_t i = 0; i < columns_.size(); ++i) ReadCell(i);
    return true;
  }

  bool IsNull(size_t col) override { return cells_.at(col).null; }
  // The kind of this row's value, which may differ from the column's kind after ConvertText, so it
  // has to be asked for on each row.
  ColumnKind ValueKind(size_t col) override { return cells_.at(col).kind; }
  // Kinds other than Integer go through `number` and lose their fraction: 12.9 gives 12.
  int64_t AsInt64(size_t col) override {
    const Cell& c = cells_.at(col);
    return c.kind == ColumnKind::Integer ? c.integer : static_cast<int64_t>(c.number);
  }
  double AsDouble(size_t col) override {
    const Cell& c = cells_.at(col);
    return c.kind == ColumnKind::Integer ? static_cast<double>(c.integer) : c.number;
  }
  bool AsBool(size_t col) override { return cells_.at(col).bit; }
  // Numbers and dates fetched in native form are rendered at the first request and kept for the
  // rest of the row. The view points into the cell, so it holds only until the next call to
  // Next(). A null gives an empty text.
  std::string_view AsText(size_t col) override {
    Cell& c = cells_.at(col);
    if (!c.hasText && !c.null) {
      c.hasText = true;  // set first: DisplayText of a text kind reads this cell again
      c.text = DisplayText(col);
    }
    return c.text;
  }
  // When the value is no date, returns false and leaves `out` untouched.
  bool AsDateTime(size_t col, DateTimeParts& out) override {
    const Cell& c = cells_.at(col);
    if (!c.dateOk) return false;
    out = c.date;
    return true;
  }

 private:
  static Fetch FetchFor(ColumnKind kind) {
    switch (kind) {
      case ColumnKind::Integer:
        return Fetch::Integer;
      case ColumnKind::Decimal:
      case ColumnKind::Single:
        return Fetch::Double;
      case ColumnKind::Bit:
        return Fetch::Bit;
      case ColumnKind::DateTime:
        return Fetch::Timestamp;
      case ColumnKind::Date:
        return Fetch::Date;
      case ColumnKind::Binary:
        return Fetch::Binary;
      case ColumnKind::Time:  // time(7) and friends: read as text and parsed
      default:
        return Fetch::Text;
    }
  }

  // Passing the session lets CheckOdbc mark it broken when the link is lost in the middle of a
  // result, so that IsOpen() turns false.
  void Check(SQLRETURN rc) {
    CheckOdbc(rc, SQL_HANDLE_STMT, stmt_, session_.get(), "Falha ao ler o resultado");
  }

  void ReadCell(size_t i) {
    Cell& c = cells_[i];
    c.text.clear();
    c.hasText = false;
    c.dateOk = false;
    // ConvertText may have changed the kind for the previous row's value, so each row starts again
    // from the column's.
    c.kind = columns_[i].kind;
    const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN ind = 0;
    switch (fetch_[i]) {
      case Fetch::Integer:
        Check(SQLGetData(stmt_, col, SQL_C_SBIGINT, &c.integer, 0, &ind));
        break;
      case Fetch::Double:
        Check(SQLGetData(stmt_, col, SQL_C_DOUBLE, &c.number, 0, &ind));
        break;
      case Fetch::Bit: {
        unsigned char b = 0;
        Check(SQLGetData(stmt_, col, SQL_C_BIT, &b, 0, &ind));
        c.bit = b != 0;
        break;
      }
      case Fetch::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts{};
        Check(SQLGetData(stmt_, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
        // ODBC gives the fraction in nanoseconds; a fraction of 123456789 becomes 123 milliseconds
        // and the rest is dropped.
        c.date = {ts.year,
                  ts.month,
                  ts.day,
                  ts.hour,
                  ts.minute,
                  ts.second,
                  static_cast<int>(ts.fraction / 1000000u)};
        c.dateOk = true;
        break;
      }
      case Fetch::Date: {
        SQL_DATE_STRUCT d{};
        Check(SQLGetData(stmt_, col, SQL_C_TYPE_DATE, &d, sizeof d, &ind));
        c.date = {d.year, d.month, d.day, 0, 0, 0, 0};
        c.dateOk = true;
        break;
      }
      case Fetch::Text:
        ind = ReadWide(col, c.text);
        c.hasText = true;
        if (ind != SQL_NULL_DATA) ConvertText(c);
        break;
      case Fetch::Binary:
        ind = ReadBinary(col, c.text);
        c.hasText = true;
        break;
    }
    c.null = ind == SQL_NULL_DATA;
  }

  // Values read as text: the column's kind says what they are; a value that does not read as
  // that kind is written as the text it is.
  void ConvertText(Cell& c) {
    switch (c.kind) {
      case ColumnKind::Integer:
        // In an integer column "42" stays Integer, "12.5" becomes Decimal and "abc" becomes Text.
        // Digits beyond the int64_t range also fail here and become Decimal, with `number` holding
        // the nearest double; the cell's text keeps the exact digits.
        if (ParseInt(c.text, c.integer)) return;
        c.kind = ParseDouble(c.text, c.number) ? ColumnKind::Decimal : ColumnKind::Text;
        return;
      case ColumnKind::Decimal:
      case ColumnKind::Single:
        // The value is parsed in double precision, so one from a Single column is reported as
        // Decimal too.
        if (!ParseDouble(c.text, c.number))
          c.kind = ColumnKind::Text;
        else
          c.kind = ColumnKind::Decimal;
        return;
      case ColumnKind::Bit: {
        double v = 0;
        // Any number other than zero is true, so "2" counts as set; a word such as "true" does not
        // parse and stays Text.
        if (ParseDouble(c.text, v))
          c.bit = v != 0;
        else
          c.kind = ColumnKind::Text;
        return;
      }
      case ColumnKind::DateTime:
      case ColumnKind::Date:
      case ColumnKind::Time:
        c.dateOk = ParseIsoDateTime(c.text, c.date);
        if (!c.dateOk) c.kind = ColumnKind::Text;
        return;
      default:
        return;
    }
  }

  // Repeated SQLGetData calls on one column return successive pieces, and `ind` gives the bytes
  // that were left before each call. A text of 5000 UTF-16 units arrives as 2047, 2047 and 906
  // units; the last call returns SQL_SUCCESS, which ends the loop.
  SQLLEN ReadWide(SQLUSMALLINT col, std::string& out) {
    SQLWCHAR buf[2048];
    std::u16string wide;
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_WCHAR, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA) break;
      Check(rc);
      if (ind == SQL_NULL_DATA) return SQL_NULL_DATA;
      const size_t capacity = std::size(buf) - 1;  // room for the terminator
      size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(SQLWCHAR) > capacity)
                       ? capacity
                       : static_cast<size_t>(ind) / sizeof(SQLWCHAR);
      wide.append(reinterpret_cast<const char16_t*>(buf), got);
      if (rc == SQL_SUCCESS) break;
    }
    // Converted only once the pieces are joined, because a surrogate pair may be split between two
    // of them.
    out = Utf16ToUtf8View(wide);
    return static_cast<SQLLEN>(out.size());
  }

  // Reads in pieces as ReadWide does, but binary data has no terminator, so the whole buffer
  // counts: 10000 bytes arrive as 8192 and 1808. It appends to `out`, which ReadCell has cleared
  // beforehand.
  SQLLEN ReadBinary(SQLUSMALLINT col, std::string& out) {
    char buf[8192];
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_BINARY, buf, sizeof buf, &ind);
      if (rc == SQL_NO_DATA) break;
      Check(rc);
      if (ind == SQL_NULL_DATA) return SQL_NULL_DATA;
      size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > sizeof buf)
                       ? sizeof buf
                       : static_cast<size_t>(ind);
      out.append(buf, got);
      if (rc == SQL_SUCCESS) break;
    }
    return static_cast<SQLLEN>(out.size());
  }

  static std::string Utf16ToUtf8View(const std::u16string& w) {
    return FromWide(reinterpret_cast<const SQLWCHAR*>(w.data()), w.size());
  }

  std::shared_ptr<OdbcSession> session_;
  SQLHSTMT stmt_;
  std::vector<ColumnInfo> columns_;
  // columns_, fetch_ and cells_ share one index, the zero-based column; ODBC's own column numbers
  // are one higher.
  std::vector<Fetch> fetch_;
  std::vector<Cell> cells_;
  bool done_ = false;
};

}  // namespace

// The query takes over `stmt` and frees it, so the caller must have given up its own ownership, as
// OpenQuery does with release().
std::unique_ptr<Query> MakeOdbcQuery(std::shared_ptr<OdbcSession> session, SQLHSTMT stmt) {
  return std::make_unique<OdbcQuery>(std::move(session), stmt);
}

}  // namespace velmora::database
