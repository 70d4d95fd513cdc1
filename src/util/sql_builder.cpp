// Row objects to SQL write statements. This is the only place where row data becomes SQL text:
// identifiers are always quoted (Colchetes, or the SQLite form below) and values become string
// literals with apostrophes doubled, except the "(...)" values of the caller's expression
// columns, which are written unchanged.
#include "util/sql_builder.h"

#include <algorithm>
#include <stdexcept>

#include "util/json_values.h"
#include "util/sql_text.h"
#include "util/text.h"

namespace velmora::util {

namespace json = boost::json;

namespace {

// Names are compared with SameTextCI, so a key or excluded column matches whatever case the row's
// JSON uses.
bool InList(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (SameTextCI(n, name)) return true;
  return false;
}

bool IsExpressionColumn(const ColunasExpressao& expr, std::string_view column) {
  switch (expr.modo) {
    case ColunasExpressao::Modo::Nenhuma:
      return false;
    case ColunasExpressao::Modo::Todas:
      return true;
    case ColunasExpressao::Modo::Lista:
      return InList(expr.colunas, column);
  }
  return false;
}

// What a row's values are written against: the expression columns and the column types.
struct Columns {
  // Held by reference, so a Columns must not outlive the ColunasExpressao passed to Generate.
  const ColunasExpressao& expr;
  // Null means that no value is converted before it is quoted.
  const TiposTabela* tipos;
};

// The expression test comes before the type conversion, so an accepted "(...)" text is neither
// converted nor quoted. The same text in a column not listed as an expression goes on as ordinary
// data and ends as a string literal.
void AppendLiteral(std::string& out, const json::value& v, std::string_view column,
                   const Columns& cols) {
  // A JSON number is written as the number it is: with a decimal point.
  std::string s = v.is_double() ? NumberForSql(v.get_double()) : JSONTexto(&v);
  // The size test also keeps front() and back() from being called on an empty string.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')' &&
      IsExpressionColumn(cols.expr, column)) {
    out += s;
    return;
  }
  if (cols.tipos) {
    if (const SqlColumnType* tipo = cols.tipos->Busca(column); tipo && !TakenUnchanged(*tipo, s)) {
      SqlConversion conv = ConvertForColumn(*tipo, s);
      if (!conv.ok) {
        // A refused conversion does not stop generation: the value's place is taken by a
        // conversao_recusada call that carries the error text as its argument, and the row's
        // remaining columns are still written.
        out += "conversao_recusada(";
        AppendLiteralSQL(out, conv.error);
        out += ')';
        return;
      }
      s = std::move(conv.value);
    }
  }
  AppendLiteralSQL(out, s);
}

// Used for value lists and assignments, where the keyword null is valid; key conditions need "is
// null" and handle it themselves in BuildParts.
void AppendValue(std::string& out, const json::value& v, std::string_view column,
                 const Columns& cols) {
  if (v.is_null())
    out += "null";
  else
    AppendLiteral(out, v, column, cols);
}

// Identifiers: [name] with "]" doubled in T-SQL. SQLite reads [name] too but has no escape inside
// brackets, so a name holding "]" is written there in its standard form "name" (with '"'
// doubled). Brackets stay the normal form because SQLite reads an unknown "name" in a condition
// as a string literal, where [name] fails loudly.
std::string Identifier(std::string_view name, SqlDialect dialect) {
  if (dialect == SqlDialect::TSql || name.find(']') == std::string_view::npos)
    return Colchetes(name);
  std::string out = "\"";
  // The closing character here is the double quote, so that is the one doubled: a]"b becomes
  // "a]""b".
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

// Removes the separator left after the last item. The size test matters for an empty list, where
// the unsigned subtraction would wrap to a huge length.
void CutTail(std::string& s, size_t n) { s.resize(s.size() >= n ? s.size() - n : 0); }

// The pieces of one row's statements.
struct RowParts {
  std::string where;  // W: key condition, empty without keys
  std::string cols;   // C
  std::string vals;   // V
  std::string sets;   // S
};

// For a row {"id":"7","nome":"Ana"} with key id, where is [id] = '7', cols is [id], [nome], vals
// is '7', 'Ana' and sets is [nome]='Ana'. The cols and vals lists must stay in the same order,
// since the insert pairs them by position.
RowParts BuildParts(const json::object& row, const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, bool withSets, const Columns& cols,
                    SqlDialect dialect) {
  RowParts p;
  for (const std::string& key : chaves) {
    p.where += Identifier(key, dialect);
    // The pair's own name decides whether it is an expression column.
    const json::value* v = nullptr;
    std::string pairName;
    // The first pair whose name matches supplies the key's value; KeyColumn follows the same rule
    // for the bound form.
    for (const auto& kv : row) {
      const std::string name = RemoveAspas(kv.key());
      if (SameTextCI(name, key)) {
        v = &kv.value();
        pairName = name;
        break;
      }
    }
    // A key missing from the row is treated like a null one. In SQL "= null" matches no row, so
    // the condition has to be "is null".
    if (v == nullptr || v->is_null()) {
      p.where += " is null ";
    } else {
      p.where += " = ";
      AppendLiteral(p.where, *v, pairName, cols);
    }
    p.where += " and ";
  }
  // Five is the length of " and ".
  CutTail(p.where, 5);

  for (const auto& kv : row) {
    const std::string name = RemoveAspas(kv.key());
    p.cols += Identifier(name, dialect);
    p.cols += ", ";
    AppendValue(p.vals, kv.value(), name, cols);
    p.vals += ", ";
    // Keys and excluded columns are kept out of the assignments only. They are already in cols and
    // vals, so an insert still writes them.
    if (withSets && !InList(chaves, name) && !InList(excluidos, name)) {
      p.sets += Identifier(name, dialect);
      p.sets += '=';
      AppendValue(p.sets, kv.value(), name, cols);
      p.sets += ", ";
    }
  }
  CutTail(p.cols, 2);
  CutTail(p.vals, 2);
  CutTail(p.sets, 2);
  return p;
}

// Adds no terminator, because callers embed the text in longer statements or return it alone for
// binding.
std::string PlainInsert(const std::string& t, const RowParts& p) {
  return "insert into " + t + " (" + p.cols + ") Values (" + p.vals + ")";
}

// SQLite has no "if not exists (...) insert": the row is selected only when the key is absent.
std::string GuardedInsertSQLite(const std::string& t, const RowParts& p) {
  // The select has no from clause, so it yields one row when the key is absent and none otherwise.
  return "insert into " + t + " (" + p.cols + ") select " + p.vals +
         " where not exists (select 1 from " + t + " where " + p.where + ")";
}

std::string UpdateStatement(const std::string& t, const RowParts& p) {
  // The condition is empty only when chaves is empty, since a key the row lacks still adds "is
  // null". The update then has no where clause and applies to the whole table.
  if (p.where.empty()) return " update " + t + " set " + p.sets + " ";
  return " update " + t + " set " + p.sets + " where " + p.where + " ";
}

// Without keys there is nothing to test for, so both dialects fall back to a plain insert.
std::string InsertStatement(const std::string& t, const RowParts& p, SqlDialect dialect) {
  if (dialect == SqlDialect::SQLite)
    return (p.where.empty() ? PlainInsert(t, p) : GuardedInsertSQLite(t, p)) + ";";
  if (p.where.empty()) return PlainInsert(t, p);
  return "if not exists (select 1 from " + t + " where " + p.where + ") " + PlainInsert(t, p);
}

std::string UpsertStatement(const std::string& t, const RowParts& p, SqlDialect dialect) {
  if (dialect == SqlDialect::SQLite) {
    if (p.where.empty()) return PlainInsert(t, p) + ";";
    // Update first, so that the insert's guard sees the row either way and expression values
    // are evaluated once.
    if (p.sets.empty()) return GuardedInsertSQLite(t, p) + ";";
    return "update " + t + " set " + p.sets + " where " + p.where + "; " +
           GuardedInsertSQLite(t, p) + ";";
  }
  if (p.where.empty()) return PlainInsert(t, p) + " ";
  std::string s = "if not exists (select 1 from " + t + " where " + p.where + ") " + "   " +
                  PlainInsert(t, p) + " ";
  // This else belongs to the "if not exists" opened above, so it must follow the insert with no
  // semicolon between them.
  if (!p.sets.empty()) s += "else    update " + t + " set " + p.sets + " where " + p.where + " ";
  return s;
}

using Mode = ModoSQL;

// Appends one string per row for the indexes from de up to but not including ate, clipped to the
// array's size. sql is not cleared first, and when a row throws, the strings of the rows before it
// stay there.
void Generate(Mode mode, const json::array& rows, size_t de, size_t ate, const std::string& tabela,
              const std::vector<std::string>& chaves, const std::vector<std::string>& excluidos,
              std::vector<std::string>& sql, const ColunasExpressao& expr,
              const DestinoSQL& destino) {
  const SqlDialect dialect = destino.dialect;
  const std::string t = Identifier(tabela, dialect);
  try {
    // SQL Server converts the literals itself: the types serve the SQLite rendering only.
    const TiposTabela* tipos = destino.tipos && dialect == SqlDialect::SQLite
                                   ? destino.tipos->TiposDaTabela(tabela)
                                   : nullptr;
    // A table without known types is handled like no types at all, which spares a lookup for each
    // value.
    const Columns cols{expr, tipos && !tipos->Vazia() ? tipos : nullptr};
    for (size_t i = de; i < std::min(ate, rows.size()); ++i) {
      // The reported position counts from 1 over the whole array, not from de: a bad rows[10] is
      // named element 11 even when de is 10.
      if (!rows[i].is_object())
        throw std::runtime_error("o elemento " + std::to_string(i + 1) + " não é um objeto JSON");
      // InsertStatement does not read sets, so in Insert mode the assignments are not built.
      const RowParts p =
          BuildParts(rows[i].get_object(), chaves, excluidos, mode != Mode::Insert, cols, dialect);
      switch (mode) {
        case Mode::Insert:
          sql.push_back(InsertStatement(t, p, dialect));
          break;
        case Mode::Update:
          // UpdateStatement leaves the semicolon to its caller, as GerarSQLLigado uses the same
          // text without one.
          sql.push_back(UpdateStatement(t, p) + (dialect == SqlDialect::SQLite ? ";" : ""));
          break;
        case Mode::Upsert:
          sql.push_back(UpsertStatement(t, p, dialect));
          break;
      }
    }
  } catch (const std::exception& e) {
    const char* what = mode == Mode::Insert ? "INSERT" : mode == Mode::Update ? "UPDATE" : "UPSERT";
    // Whatever standard exception was caught leaves as a runtime_error that keeps the original
    // message after the operation and table.
    throw std::runtime_error(std::string("Erro ao gerar SQL de ") + what + " na tabela " +
                             Colchetes(tabela) + ": " + e.what());
  }
}

}  // namespace

void TiposTabela::Adiciona(std::string_view coluna, const SqlColumnType& tipo) {
  // Adding a column again replaces its type.
  tipos_.insert_or_assign(std::string(coluna), tipo);
}

const SqlColumnType* TiposTabela::Busca(std::string_view coluna) const {
  auto it = tipos_.find(coluna);
  // An unknown column and one of kind Other look the same to callers: both get null, and the value
  // is written without conversion. A non-null result points into the map, so it must not be kept
  // longer than the table's types.
  if (it == tipos_.end() || it->second.kind == SqlColumnType::Kind::Other) return nullptr;
  return &it->second;
}

size_t TiposTabela::Hash::operator()(std::string_view s) const {
  size_t h = 1469598103934665603ull;
  for (char c : s) {
    // Igual ignores case, and names it finds equal must hash alike, so lowercase ASCII letters are
    // raised first: Nome and NOME give one hash.
    const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    // Without the unsigned cast, a byte above 127 could be sign-extended and disturb the upper
    // bits of h.
    h = (h ^ static_cast<unsigned char>(u)) * 1099511628211ull;
  }
  return h;
}

bool TiposTabela::Igual::operator()(std::string_view a, std::string_view b) const {
  return SameTextCI(a, b);
}

// The keys still matter for an insert: with them the row is written only if no row with that key
// exists.
void GerarSQLInsert(const json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes, DestinoSQL destino) {
  static const std::vector<std::string> kNone;
  Generate(Mode::Insert, rows, 0, rows.size(), tabela, chaves, kNone, sql, expressoes, destino);
}

void GerarSQLUpdate(const json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes, DestinoSQL destino) {
  Generate(Mode::Update, rows, 0, rows.size(), tabela, chaves, excluidos, sql, expressoes, destino);
}

void GerarSQLUpsert(const json::array& rows, const std::string& tabela,
                    const std::vector<std::string>& chaves,
                    const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                    const ColunasExpressao& expressoes, DestinoSQL destino) {
  Generate(Mode::Upsert, rows, 0, rows.size(), tabela, chaves, excluidos, sql, expressoes, destino);
}

// Lets a caller split a long array: the ranges 0 to 1000 and 1000 to 2000, appended in that order,
// give the same statements as one call over 0 to 2000.
void GerarSQLParte(ModoSQL modo, const json::array& rows, size_t de, size_t ate,
                   const std::string& tabela, const std::vector<std::string>& chaves,
                   const std::vector<std::string>& excluidos, std::vector<std::string>& sql,
                   const ColunasExpressao& expressoes, DestinoSQL destino) {
  // Insert takes no exclusions (as GerarSQLInsert).
  static const std::vector<std::string> kNone;
  Generate(modo, rows, de, ate, tabela, chaves, modo == ModoSQL::Insert ? kNone : excluidos, sql,
           expressoes, destino);
}

namespace {

// The column of the first pair named `key` (as BuildParts finds the key's value); -1 without one.
int KeyColumn(const json::object& row, std::string_view key) {
  // Counts every pair, so the result is an index into valores and, plus one, the number of the
  // pair's parameter.
  int i = 0;
  for (const auto& kv : row) {
    if (SameTextCI(RemoveAspas(kv.key()), key)) return i;
    ++i;
  }
  return -1;
}

}  // namespace

// Prepares a row for the SQL of GerarSQLLigado, which depends on the row's names but not its
// values: rows with equal forma can share statements when the other arguments are the same. False
// means the row does not fit the bound form, and forma and valores may then be only partly filled.
bool GerarValoresLigados(ModoSQL modo, const json::object& row,
                         const std::vector<std::string>& chaves,
                         const std::vector<std::string>& excluidos,
                         const ColunasExpressao& expressoes, const TiposTabela* tipos,
                         std::string& forma, std::vector<ValorLigado>& valores) {
  forma.clear();
  // Reused elements may still hold an earlier row's data, so each pass below sets both nulo and
  // texto.
  valores.resize(row.size());
  if (tipos && tipos->Vazia()) tipos = nullptr;
  bool sets = false;
  size_t i = 0;
  for (const auto& kv : row) {
    const std::string name = RemoveAspas(kv.key());
    // The zero byte marks where a name ends; without it the names ab, c and a, bc would give the
    // same forma.
    forma.append(kv.key()).push_back('\0');
    if (modo != ModoSQL::Insert && !InList(chaves, name) && !InList(excluidos, name)) sets = true;
    ValorLigado& out = valores[i++];
    const json::value& v = kv.value();
    if (v.is_null()) {
      out.nulo = true;
      out.texto.clear();
      continue;
    }
    // As AppendLiteral writes the literal.
    std::string s = v.is_double() ? NumberForSql(v.get_double()) : JSONTexto(&v);
    // An expression has to be part of the SQL text, since a bound parameter would be stored as
    // plain text.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')' &&
        IsExpressionColumn(expressoes, name))
      return false;
    if (tipos) {
      if (const SqlColumnType* tipo = tipos->Busca(name); tipo && !TakenUnchanged(*tipo, s)) {
        SqlConversion conv = ConvertForColumn(*tipo, s);
        // AppendLiteral writes a refusal into the statement; a bound value has no place for one,
        // so the row is turned down.
        if (!conv.ok) return false;
        s = std::move(conv.value);
      }
    }
    if (s.find('\0') != std::string::npos) return false;
    out.nulo = false;
    out.texto = std::move(s);
  }
  // With only keys and excluded columns present, the update would have an empty set list.
  if (modo == ModoSQL::Update && !sets) return false;
  for (const std::string& key : chaves) {
    const int col = KeyColumn(row, key);
    // The bound condition is always "= ?n", which cannot match null, so a missing or null key
    // needs the literal form with its "is null".
    if (col < 0 || valores[static_cast<size_t>(col)].nulo) return false;
  }
  return true;
}

// Call only for a row that GerarValoresLigados accepted: a key absent from the row would make
// KeyColumn return -1 and yield a wrong parameter number. An upsert of id and nome with key id
// gives "update [t] set [nome]=?2 where [id] = ?1", then an insert that selects ?1, ?2 unless that
// id exists.
std::vector<std::string> GerarSQLLigado(ModoSQL modo, const json::object& row,
                                        const std::string& tabela,
                                        const std::vector<std::string>& chaves,
                                        const std::vector<std::string>& excluidos) {
  const SqlDialect dialect = SqlDialect::SQLite;
  const std::string t = Identifier(tabela, dialect);
  // SQLite numbers parameters from 1. Explicit numbers let one value serve the value list, the
  // assignments and the condition.
  auto marca = [](size_t col) { return "?" + std::to_string(col + 1); };
  RowParts p;
  for (const std::string& key : chaves) {
    p.where += Identifier(key, dialect) + " = " + marca(static_cast<size_t>(KeyColumn(row, key)));
    p.where += " and ";
  }
  CutTail(p.where, 5);
  size_t i = 0;
  for (const auto& kv : row) {
    const std::string name = RemoveAspas(kv.key());
    p.cols += Identifier(name, dialect) + ", ";
    p.vals += marca(i) + ", ";
    // Must stay the same test as in GerarValoresLigados, which relies on it to tell whether an
    // update has anything to assign.
    if (modo != ModoSQL::Insert && !InList(chaves, name) && !InList(excluidos, name))
      p.sets += Identifier(name, dialect) + "=" + marca(i) + ", ";
    ++i;
  }
  CutTail(p.cols, 2);
  CutTail(p.vals, 2);
  CutTail(p.sets, 2);
  auto insere = [&] { return p.where.empty() ? PlainInsert(t, p) : GuardedInsertSQLite(t, p); };
  switch (modo) {
    case ModoSQL::Insert:
      return {insere()};
    case ModoSQL::Update:
      return {UpdateStatement(t, p)};
    case ModoSQL::Upsert:
      if (p.where.empty() || p.sets.empty()) return {insere()};
      // The two statements must run in this order, both with the same valores. Excluded columns do
      // not appear in the update, so its parameter numbers may have gaps.
      return {"update " + t + " set " + p.sets + " where " + p.where, GuardedInsertSQLite(t, p)};
  }
  return {};
}

std::string JuntaSQL(const std::vector<std::string>& sql) {
  size_t total = 0;
  // The two extra characters are the line break added below, so out is filled without growing. The
  // last statement gets a line break too, and an empty list gives an empty string.
  for (const std::string& s : sql) total += s.size() + 2;
  std::string out;
  out.reserve(total);
  for (const std::string& s : sql) {
    out += s;
    out += "\r\n";
  }
  return out;
}

}  // namespace velmora::util
