#include "database/json_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>

#include "database/column_kind.h"
#include "util/json_reply.h"
#include "util/reply_buffers.h"
#include "util/text.h"
#include "util/text_escape.h"

namespace velmora::database {

using namespace velmora::util;

namespace {

const std::string kPrefix = "Erro ao montar JSONArray: ";

// Kinds whose text can hold characters that EscapaJSON changes.
bool NeedsEscape(ColumnKind kind) {
  return kind == ColumnKind::Text || kind == ColumnKind::FixedText ||
         kind == ColumnKind::DateTime || kind == ColumnKind::Date || kind == ColumnKind::Time;
}

// True when neither EscapaJSON nor the reply writer would change the text: no backslash,
// double quote, control character or first byte of a typographic quote (U+2018..U+201D).
constexpr std::array<bool, 256> kChanged = [] {
  std::array<bool, 256> t{};
  for (std::size_t c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = t['\\'] = t[0xE2] = true;
  return t;
}();
bool PlainText(std::string_view text) {
  // One table look-up a byte, the result gathered without a branch per byte.
  bool changed = false;
  for (const char c : text) changed |= kChanged[static_cast<unsigned char>(c)];
  return !changed;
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

[[noreturn]] void Rethrow(const std::exception& e) { RelancaComPrefixo(kPrefix, e); }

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

// Appends to a string through a raw pointer: the string is kept longer than what has been
// written (the tail is scratch, zero-filled by resize a chunk at a time so that a small result
// does not fill a large reused buffer) and cut back to the written length when the sink goes,
// also when an exception leaves the writer. A pointer from Room is valid until the next Room.
class Sink {
 public:
  explicit Sink(std::string& out) : out_(out), used_(out.size()) {}
  ~Sink() { out_.resize(used_); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Takes what was written up to `end` and returns where to go on, with room for `n` more.
  char* Room(const char* end, size_t n) {
    used_ = static_cast<size_t>(end - out_.data());
    if (out_.size() - used_ < n) Grow(n);
    return out_.data() + used_;
  }
  char* Start(size_t n) { return Room(out_.data() + used_, n); }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  void Grow(size_t n) {
    out_.resize(std::max(used_ + n, std::min(out_.capacity(), used_ + kChunk)));
  }
  std::string& out_;
  size_t used_;
};

// A value read by Query::Read (not null) as the JSON table result writes it, at `p`, which has
// room for a short display (quoted); `room` is what the rest of the row needs after it. Inline
// in the row loop, which the compiler would not choose: a call for every cell cost about 4%.
[[gnu::always_inline]] inline char* PutValue(const CellValue& cell, char* p, Sink& sink,
                                             size_t room, std::string& text) {
  if (ShortDisplay(cell)) {
    // Numbers, bits and readable dates: nothing to escape, written in place.
    *p++ = '"';
    p = PutShortDisplay(cell, p);
    *p++ = '"';
    return p;
  }
  std::string_view value = cell.text;
  if (cell.kind == ColumnKind::FixedText)
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (cell.kind == ColumnKind::Binary) {
    text.clear();
    AppendDisplayText(cell, text);
    value = text;
  } else if (!PlainText(value)) {
    text.clear();
    EscreveTextoRespostaJSON(EscapaJSON(value), text);
    p = sink.Room(p, text.size() + room);
    return std::copy(text.begin(), text.end(), p);
  }
  p = sink.Room(p, value.size() + 2 + room);
  *p++ = '"';
  p = std::copy(value.begin(), value.end(), p);
  *p++ = '"';
  return p;
}

// Each member's opening as a whole, with the separator before it or (first member) the object's
// brace, kept in one block with room to be copied 16 bytes at a time.
class Openings {
 public:
  static constexpr size_t kStep = 16;
  explicit Openings(const std::vector<ColumnInfo>& columns) {
    for (const std::string& name : MemberNames(columns)) {
      const std::string prefix = MemberPrefix(name);
      const size_t size = prefix.size() + 1;
      const size_t padded = (size + kStep - 1) / kStep * kStep;
      Add('{' + prefix, padded);
      Add(',' + prefix, padded);
      sizes_.push_back(size);
    }
  }
  // Writes member `i`'s opening at `p` (room for its size rounded up to 16); returns its end.
  char* Put(size_t i, bool first, char* p) const {
    const char* from = block_.data() + offsets_[2 * i + (first ? 0 : 1)];
    const size_t size = sizes_[i];
    for (size_t k = 0; k < size; k += kStep) std::memcpy(p + k, from + k, kStep);
    return p + size;
  }
  size_t Room(size_t i) const { return (sizes_[i] + kStep - 1) / kStep * kStep; }

 private:
  void Add(const std::string& text, size_t padded) {
    offsets_.push_back(block_.size());
    block_ += text;
    block_.resize(offsets_.back() + padded, ' ');
  }
  std::string block_;
  std::vector<size_t> offsets_;
  std::vector<size_t> sizes_;
};

// Writes the rows; `skip` columns are left out, and `tail` (when given) writes the end of each
// row's object after its last member: tail(firstMember, p, sink, text) returns the new end and
// needs at most `tailRoom` characters besides a text value's own (for which it asks the sink).
template <typename Tail>
size_t WriteRows(Query& query, bool nulo, const std::vector<bool>& skip, Tail tail, size_t tailRoom,
                 std::string& out) {
  const size_t columns = query.Columns().size();
  const Openings openings(query.Columns());
  // The columns written, each with the room it takes apart from a text value: its opening
  // (copied in whole steps) and a short value quoted, or null.
  struct Member {
    size_t column;
    size_t room;
  };
  std::vector<Member> members;
  // The most a row takes apart from its text values: every member, the separator, the braces
  // and the tail.
  size_t rowRoom = 3 + tailRoom;
  for (size_t i = 0; i < columns; ++i) {
    if (skip[i]) continue;
    members.push_back({i, openings.Room(i) + kShortDisplayRoom + 2});
    rowRoom += members.back().room;
  }
  std::string text;
  CellValue cell;
  size_t count = 0;
  Sink sink(out);
  char* p = sink.Start(1);
  *p++ = '[';
  while (query.Next()) {
    p = sink.Room(p, rowRoom);
    if (count++) *p++ = ',';
    bool firstMember = true;
    size_t room = rowRoom;
    for (const Member& m : members) {
      room -= m.room;
      query.Read(m.column, cell);
      if (cell.null && !nulo) continue;
      p = openings.Put(m.column, firstMember, p);
      firstMember = false;
      if (cell.null)
        p = std::copy_n("null", 4, p);
      else
        p = PutValue(cell, p, sink, room, text);
    }
    if (firstMember) *p++ = '{';
    p = tail(firstMember, p, sink, text);
    *p++ = '}';
  }
  p = sink.Room(p, 1);
  *p++ = ']';
  sink.Room(p, 0);
  return count;
}

}  // namespace

void EscreveJSONTable(Query& query, bool nulo, std::string& out) {
  try {
    WriteRows(
        query, nulo, std::vector<bool>(query.Columns().size(), false),
        [](bool, char* p, Sink&, std::string&) { return p; }, 0, out);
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
    CellValue version;
    return WriteRows(
        query, nulo, skip,
        [&](bool firstMember, char* p, Sink& sink, std::string& text) {
          if (!firstMember) *p++ = ',';
          p = std::copy(prefix.begin(), prefix.end(), p);
          query.Read(col, version);
          if (version.null) return std::copy_n("\"\"", 2, p);
          return PutValue(version, p, sink, 2, text);
        },
        prefix.size() + 1 + kShortDisplayRoom + 2, out);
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

}  // namespace velmora::database
