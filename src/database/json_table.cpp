#include "database/json_table.h"

#include <cctype>
#include <set>
#include <stdexcept>

#include "database/column_kind.h"
#include "util/json_reply.h"
#include "util/reply_buffers.h"
#include "util/text.h"
#include "util/text_escape.h"

namespace {

const std::string kPrefix = "Erro ao montar JSONArray: ";

// Kinds whose text can hold characters that EscapaJSON changes.
bool NeedsEscape(ColumnKind kind) {
  return kind == ColumnKind::Text || kind == ColumnKind::FixedText ||
         kind == ColumnKind::DateTime || kind == ColumnKind::Date || kind == ColumnKind::Time;
}

// True when neither EscapaJSON nor the reply writer would change the text: no backslash,
// double quote, control character or first byte of a typographic quote (U+2018..U+201D).
bool PlainText(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == '"' || c == '\\' || c == 0xE2) return false;
  return true;
}

// Member names: the column names, with a repeated name (a join of two tables that share a
// column) made unique by "_1", "_2", ... as field names of a result set are.
std::vector<std::string> MemberNames(const std::vector<ColumnInfo>& columns) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (const ColumnInfo& c : columns) {
    std::string name = c.name;
    for (int n = 1; used.count(AsciiLowerCopy(name)); ++n) name = c.name + "_" + std::to_string(n);
    used.insert(AsciiLowerCopy(name));
    names.push_back(std::move(name));
  }
  return names;
}

// A text value as the reply writes it after EscapaJSON.
void AppendText(std::string_view text, std::string& out) {
  if (PlainText(text)) {
    out += '"';
    out += text;
    out += '"';
  } else {
    EscreveTextoRespostaJSON(EscapaJSON(text), out);
  }
}

[[noreturn]] void Rethrow(const std::exception& e) { throw std::runtime_error(kPrefix + e.what()); }

}  // namespace

boost::json::array MontaJSONArray(Query& query, bool nulo) {
  try {
    boost::json::array rows;
    const auto& columns = query.Columns();
    const std::vector<std::string> names = MemberNames(columns);
    std::string text;
    CellValue cell;
    while (query.Next()) {
      boost::json::object row;
      row.reserve(columns.size());
      for (size_t i = 0; i < columns.size(); ++i) {
        query.Read(i, cell);
        if (cell.null) {
          if (nulo) row.insert_or_assign(names[i], nullptr);
          continue;
        }
        const ColumnKind kind = cell.kind;
        text.clear();
        AppendDisplayText(cell, text);
        if (NeedsEscape(kind))
          row.insert_or_assign(names[i], EscapaJSON(text));
        else
          row.insert_or_assign(names[i], text);
      }
      rows.push_back(std::move(row));
    }
    return rows;
  } catch (const std::exception& e) {
    Rethrow(e);
  }
}

boost::json::array MontaJSONArray(Connection& connection, std::string_view sql, bool nulo,
                                  const Params& params) {
  std::unique_ptr<Query> query;
  try {
    query = connection.OpenQuery(sql, params);
  } catch (const std::exception& e) {
    Rethrow(e);
  }
  return MontaJSONArray(*query, nulo);
}

namespace {

// `"name":` as the reply writes a member name.
std::string MemberPrefix(const std::string& name) {
  std::string n;
  EscreveTextoRespostaJSON(name, n);
  n += ':';
  return n;
}

// A value read by Query::Read (not null) as the JSON table result writes it.
void AppendValue(const CellValue& cell, std::string& text, std::string& out) {
  const ColumnKind kind = cell.kind;
  if (kind == ColumnKind::Text || kind == ColumnKind::FixedText) {
    std::string_view value = cell.text;
    if (kind == ColumnKind::FixedText)
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    AppendText(value, out);
  } else if (!NeedsEscape(kind)) {
    // Numbers, bits and hexadecimal: nothing to escape, written in place.
    out += '"';
    AppendDisplayText(cell, out);
    out += '"';
  } else if (cell.dateOk) {
    // A date as the display writes it holds digits, '/', ':' and ' ' only.
    out += '"';
    AppendDisplayText(cell, out);
    out += '"';
  } else {
    text.clear();
    AppendDisplayText(cell, text);
    AppendText(text, out);
  }
}

// Writes the rows; `skip` columns are left out, and `tail` (when given) writes the end of each
// row's object after its last member.
template <typename Tail>
size_t WriteRows(Query& query, bool nulo, const std::vector<bool>& skip, Tail tail,
                 std::string& out) {
  const auto& columns = query.Columns();
  // Each member's opening as a whole, with the separator before it or (first member) the
  // object's brace: one append per member.
  std::vector<std::string> first, next;
  for (const std::string& name : MemberNames(columns)) {
    const std::string prefix = MemberPrefix(name);
    first.push_back('{' + prefix);
    next.push_back(',' + prefix);
  }
  std::string text;
  CellValue cell;
  size_t count = 0;
  out += '[';
  while (query.Next()) {
    if (count++) out += ',';
    bool firstMember = true;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (skip[i]) continue;
      query.Read(i, cell);
      if (cell.null && !nulo) continue;
      out += firstMember ? first[i] : next[i];
      firstMember = false;
      if (cell.null)
        out += "null";
      else
        AppendValue(cell, text, out);
    }
    if (firstMember) out += '{';
    tail(firstMember, text, out);
    out += '}';
  }
  out += ']';
  return count;
}

}  // namespace

void EscreveJSONTable(Query& query, bool nulo, std::string& out) {
  try {
    WriteRows(query, nulo, std::vector<bool>(query.Columns().size(), false),
              [](bool, std::string&, std::string&) {}, out);
  } catch (const std::exception& e) {
    Rethrow(e);
  }
}

size_t EscreveJSONTableVersao(Query& query, bool nulo, std::string_view versao,
                              std::string_view nome, std::string& out) {
  try {
    const auto& columns = query.Columns();
    std::vector<bool> skip(columns.size(), false);
    int coluna = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].name == versao) {
        coluna = static_cast<int>(i);
        skip[i] = true;
      } else if (columns[i].name == nome) {
        skip[i] = true;
      }
    }
    if (coluna < 0) throw std::runtime_error("coluna " + std::string(versao) + " não encontrada");
    const std::string prefix = MemberPrefix(std::string(nome));
    const size_t col = static_cast<size_t>(coluna);
    return WriteRows(
        query, nulo, skip,
        [&](bool firstMember, std::string& text, std::string& o) {
          if (!firstMember) o += ',';
          o += prefix;
          CellValue version;
          query.Read(col, version);
          if (version.null)
            o += "\"\"";
          else
            AppendValue(version, text, o);
        },
        out);
  } catch (const std::exception& e) {
    Rethrow(e);
  }
}

std::string TextoJSONTable(Connection& connection, std::string_view sql, bool nulo,
                           const Params& params) {
  std::unique_ptr<Query> query;
  try {
    query = connection.OpenQuery(sql, params);
  } catch (const std::exception& e) {
    Rethrow(e);
  }
  std::string out = replybuffers::Take();
  EscreveJSONTable(*query, nulo, out);
  return out;
}
