/*
 * Checks a condition by taking it apart and writing it again, so the statement gets text built
 * here and not the caller's own. Separa first cuts the whole text into tokens, then Analisador
 * walks them by recursive descent, from Condicao through or, and, not and the comparisons down to
 * single columns and literals. Each level returns the text it wrote and leaves pos_ on the first
 * token it did not use. A refusal at any depth is thrown as Recusa, and ValidaCondicaoColunas
 * turns it into the result's erro.
 */
#include "util/sql_condition.h"

#include <stdexcept>

#include "util/sql_text.h"
#include "util/text.h"

namespace velmora::util {

namespace {

// Keywords have no type of their own: they come as Nome and the parser tells them apart. A
// bracketed name is Colchetes, so [and] can still be a column.
enum class Tipo { Fim, Nome, Colchetes, Texto, Numero, Sinal };

// fonte points into the text given to Separa, so that text must outlive the tokens; valor is a
// copy because undoubling the quotes changes it.
struct Token {
  Tipo tipo = Tipo::Fim;
  std::string valor;       // the name, the bracketed name or the string without its quoting
  std::string_view fonte;  // as written, for the messages
  bool nacional = false;   // N'...'
};

// A refusal; caught where the condition is checked, never outside this file.
struct Recusa {
  std::string motivo;
};

// A piece of the peer's text for a message: bounded, and not cut inside a UTF-8 sequence.
std::string Trecho(std::string_view s) {
  constexpr size_t kMax = 40;
  if (s.size() <= kMax) return "'" + std::string(s) + "'";
  // Steps back while the first byte left out is a continuation byte: if a two-byte character
  // occupies bytes 39 and 40, n ends at 39 and the character is dropped whole.
  size_t n = kMax;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return "'" + std::string(s.substr(0, n)) + "...'";
}

// The text up to the closing `fim` from s[i] on, a doubled `fim` standing for one; i ends past
// the closing one.
std::string AteFechar(std::string_view s, size_t& i, char fim, const char* semFim) {
  std::string valor;
  for (;;) {
    if (i >= s.size()) throw Recusa{semFim};
    if (s[i] == fim) {
      // The doubled mark must be tested before the closing one is accepted: it''s' gives it's and
      // ends after the last quote.
      if (i + 1 < s.size() && s[i + 1] == fim) {
        valor += fim;
        i += 2;
        continue;
      }
      ++i;
      return valor;
    }
    if (s[i] == '\0') throw Recusa{"caractere nulo não é permitido"};
    valor += s[i++];
  }
}

// Bytes from 0x80 on count as letters, so an accented UTF-8 name stays one token without being
// decoded.
bool Letra(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool Digito(char c) { return c >= '0' && c <= '9'; }

// The order of the tests matters: comment openings come before the signs, since "-" and "/" alone
// are valid, and N' comes before the names, since N alone could begin one.
std::vector<Token> Separa(std::string_view s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    const size_t inicio = i;
    Token t;
    if ((c == '-' && i + 1 < s.size() && s[i + 1] == '-') ||
        (c == '/' && i + 1 < s.size() && s[i + 1] == '*')) {
      throw Recusa{"comentário não é permitido"};
    } else if (c == ';') {
      throw Recusa{"ponto e vírgula não é permitido"};
    } else if (c == '"') {
      throw Recusa{"aspas duplas não são permitidas"};
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'')) {
      t.tipo = Tipo::Texto;
      t.nacional = c != '\'';
      i += t.nacional ? 2 : 1;
      t.valor = AteFechar(s, i, '\'', "texto entre aspas sem fim");
    } else if (c == '[') {
      t.tipo = Tipo::Colchetes;
      ++i;
      t.valor = AteFechar(s, i, ']', "nome entre colchetes sem fim");
    } else if (Letra(c)) {
      t.tipo = Tipo::Nome;
      while (i < s.size() && (Letra(static_cast<unsigned char>(s[i])) || Digito(s[i]))) ++i;
      t.valor = std::string(s.substr(inicio, i - inicio));
    } else if (Digito(s[i]) || (c == '.' && i + 1 < s.size() && Digito(s[i + 1]))) {
      t.tipo = Tipo::Numero;
      while (i < s.size() && Digito(s[i])) ++i;
      if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && Digito(s[i])) ++i;
      }
      // 1e5, 0x1F, 1.2.3, 2abc: none is a plain number, and SQL Server reads some of them as
      // something else (a float, binary, a number with an alias).
      if (i < s.size() && (Letra(static_cast<unsigned char>(s[i])) || s[i] == '.'))
        throw Recusa{"número inválido " + Trecho(s.substr(inicio, i + 1 - inicio))};
      t.valor = std::string(s.substr(inicio, i - inicio));
    } else {
      // The two-character operators are tried first; otherwise "<=" would be split into "<" and
      // "=", and the parser would refuse the "=".
      static constexpr std::string_view kDuplos[] = {"<=", ">=", "<>", "!="};
      t.tipo = Tipo::Sinal;
      for (std::string_view d : kDuplos)
        if (s.substr(i, 2) == d) t.valor = std::string(d);
      if (t.valor.empty() &&
          std::string_view("=<>+-*/(),").find(static_cast<char>(c)) != std::string_view::npos)
        t.valor = std::string(1, static_cast<char>(c));
      if (t.valor.empty()) {
        // A control character is named by its code: the message ends up in an exception's
        // text, where a NUL would cut it short.
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          throw Recusa{std::string("caractere não permitido '\\x") + kHex[c >> 4] + kHex[c & 15] +
                       "'"};
        }
        size_t n = 1;
        while (inicio + n < s.size() && (static_cast<unsigned char>(s[inicio + n]) & 0xC0) == 0x80)
          ++n;
        throw Recusa{"caractere não permitido " + Trecho(s.substr(inicio, n))};
      }
      // Only this branch still has to move i, by one or two characters; the others moved it while
      // reading.
      i += t.valor.size();
    }
    t.fonte = s.substr(inicio, i - inicio);
    tokens.push_back(std::move(t));
  }
  // The closing Fim token lets the parser look one token past any other without a bounds check.
  tokens.push_back(Token{});
  return tokens;
}

// Parses one condition and is then discarded. No method steps over the Fim token, so Atual() is
// valid throughout.
class Analisador {
 public:
  Analisador(std::vector<Token> tokens, const std::vector<std::string>& colunas, bool nacional)
      : tokens_(std::move(tokens)), colunas_(colunas), nacional_(nacional) {}

  // Input left after a complete condition is refused; a leftover ")" gets the message about
  // unbalanced parentheses.
  std::string Condicao() {
    std::string out = Ou();
    if (Atual().tipo != Tipo::Fim) {
      if (EhSinal(")")) throw Recusa{"parênteses desbalanceados"};
      Inesperado();
    }
    return out;
  }

 private:
  const Token& Atual() const { return tokens_[pos_]; }
  bool EhSinal(std::string_view s) const {
    return Atual().tipo == Tipo::Sinal && Atual().valor == s;
  }
  bool EhPalavra(std::string_view p) const {
    return Atual().tipo == Tipo::Nome && EqualsIgnoreCase(Atual().valor, p);
  }
  bool EhPalavraReservada() const {
    static constexpr std::string_view kPalavras[] = {"and",  "or",   "not",     "is",
                                                     "null", "like", "between", "in"};
    for (std::string_view p : kPalavras)
      if (EhPalavra(p)) return true;
    return false;
  }
  [[noreturn]] void Inesperado() const {
    if (Atual().tipo == Tipo::Fim) throw Recusa{"condição incompleta"};
    throw Recusa{"termo inesperado " + Trecho(Atual().fonte)};
  }
  void Espera(std::string_view palavra) {
    if (!EhPalavra(palavra)) Inesperado();
    ++pos_;
  }
  // Counts the levels open now, not the total: each normal return gives its level back, and a
  // refusal abandons the parser. This also bounds the recursion on hostile or careless nesting.
  void Desce() {
    if (++nivel_ > kMaxCondicaoNivel)
      throw Recusa{"mais de " + std::to_string(kMaxCondicaoNivel) + " níveis de aninhamento"};
  }

  // "or" binds loosest, so it is the outermost loop. The tokens are written in their original
  // order, so the database groups them as they were grouped here.
  std::string Ou() {
    std::string out = E();
    while (EhPalavra("or")) {
      ++pos_;
      out += " or " + E();
    }
    return out;
  }
  std::string E() {
    std::string out = Nao();
    while (EhPalavra("and")) {
      ++pos_;
      out += " and " + Nao();
    }
    return out;
  }
  std::string Nao() {
    std::string out;
    if (EhPalavra("not")) {
      Desce();
      ++pos_;
      out = "not " + Nao();
    } else if (EhSinal("(")) {
      // A parenthesis here opens a nested condition, not arithmetic: "(a + 1) > 2" is refused at
      // the ")", where a comparison is expected.
      Desce();
      ++pos_;
      out = "(" + Ou() + ")";
      if (Atual().tipo == Tipo::Fim) throw Recusa{"parênteses desbalanceados"};
      if (!EhSinal(")")) Inesperado();
      ++pos_;
    } else {
      return Predicado();
    }
    // Reached only by the two branches that called Desce; a plain predicate has returned above
    // without taking a level.
    --nivel_;
    return out;
  }
  std::string Predicado() {
    std::string out = Valor();
    static constexpr std::string_view kComparacoes[] = {"=", "<>", "!=", "<", "<=", ">", ">="};
    for (std::string_view op : kComparacoes) {
      if (EhSinal(op)) {
        ++pos_;
        return out + " " + std::string(op) + " " + Valor();
      }
    }
    if (EhPalavra("is")) {
      ++pos_;
      out += " is ";
      if (EhPalavra("not")) {
        ++pos_;
        out += "not ";
      }
      Espera("null");
      return out + "null";
    }
    // This is the "not" after a value, as in "a not in (1)"; a leading one was taken by Nao. "a
    // not = 1" is refused here.
    if (EhPalavra("not")) {
      ++pos_;
      out += " not";
      if (!EhPalavra("like") && !EhPalavra("in") && !EhPalavra("between")) Inesperado();
    }
    if (EhPalavra("like")) {
      ++pos_;
      // Tested before Literal is called, because Literal would also take a number or null as the
      // pattern.
      if (Atual().tipo != Tipo::Texto) Inesperado();
      return out + " like " + Literal();
    }
    if (EhPalavra("in")) {
      ++pos_;
      if (!EhSinal("(")) Inesperado();
      ++pos_;
      // At least one literal is required, so "in ()" is refused by Literal; columns are refused in
      // the list too.
      out += " in (" + Literal();
      while (EhSinal(",")) {
        ++pos_;
        out += ", " + Literal();
      }
      if (Atual().tipo == Tipo::Fim) throw Recusa{"parênteses desbalanceados"};
      if (!EhSinal(")")) Inesperado();
      ++pos_;
      return out + ")";
    }
    if (EhPalavra("between")) {
      ++pos_;
      out += " between " + Valor();
      // Taking this "and" here keeps it from E(): in "a between 1 and 5 and b = 2" only the second
      // one joins two predicates.
      Espera("and");
      return out + " and " + Valor();
    }
    if (Atual().tipo == Tipo::Fim) throw Recusa{"condição incompleta"};
    throw Recusa{"esperada uma comparação em vez de " + Trecho(Atual().fonte)};
  }
  std::string Valor() {
    std::string out = Termo();
    while (EhSinal("+") || EhSinal("-")) {
      // Copied before pos_ moves, since Atual() then gives the next token.
      const std::string op = Atual().valor;
      ++pos_;
      out += " " + op + " " + Termo();
    }
    return out;
  }
  std::string Termo() {
    std::string out = Fator();
    while (EhSinal("*") || EhSinal("/")) {
      const std::string op = Atual().valor;
      ++pos_;
      out += " " + op + " " + Fator();
    }
    return out;
  }
  std::string Fator() {
    if (EhSinal("+") || EhSinal("-")) {
      Desce();
      const std::string op = Atual().valor;
      ++pos_;
      // Spaced, so that two signs never read as the start of a comment.
      std::string out = op + " " + Fator();
      --nivel_;
      return out;
    }
    // A keyword cannot serve as a bare column name; it falls through to Literal, which accepts
    // only null among them.
    if (Atual().tipo == Tipo::Nome && !EhPalavraReservada()) return Coluna();
    if (Atual().tipo == Tipo::Colchetes) return Coluna();
    return Literal();
  }
  std::string Coluna() {
    const Token& t = Atual();
    if (t.tipo == Tipo::Nome && tokens_[pos_ + 1].tipo == Tipo::Sinal &&
        tokens_[pos_ + 1].valor == "(")
      throw Recusa{"chamada de função não é permitida: " + Trecho(t.fonte)};
    for (const std::string& c : colunas_) {
      if (SameTextCI(c, t.valor)) {
        ++pos_;
        // Writes the table's own spelling from the list, not the text received.
        return Colchetes(c);
      }
    }
    throw Recusa{"coluna desconhecida " + Trecho(t.fonte)};
  }
  std::string Literal() {
    const Token& t = Atual();
    std::string out;
    if (t.tipo == Tipo::Numero) {
      out = t.valor;
    } else if (t.tipo == Tipo::Texto) {
      out = (t.nacional && nacional_ ? "N" : "") + LiteralSQL(t.valor);
    } else if (EhPalavra("null")) {
      out = "null";
    } else if ((EhSinal("+") || EhSinal("-")) && tokens_[pos_ + 1].tipo == Tipo::Numero) {
      // Reached from the list of "in", since Fator takes the signs elsewhere: "-1" is two tokens,
      // one passed here and the other below.
      out = t.valor + tokens_[pos_ + 1].valor;
      ++pos_;
    } else {
      Inesperado();
    }
    ++pos_;
    return out;
  }

  std::vector<Token> tokens_;
  // Held by reference: the caller's list must outlive the parser.
  const std::vector<std::string>& colunas_;
  const bool nacional_;  // N'...' kept (SQL Server)
  size_t pos_ = 0;
  int nivel_ = 0;
};

}  // namespace

// Blank text is accepted with an empty sql, which means no condition. The length limit applies to
// the text after trimming.
CondicaoColunas ValidaCondicaoColunas(SqlDialect dialect, std::string_view texto,
                                      const std::vector<std::string>& colunas) {
  CondicaoColunas r;
  texto = Trim(texto, " \t\r\n");
  if (texto.empty()) {
    r.aceita = true;
    return r;
  }
  try {
    if (texto.size() > kMaxCondicaoTexto)
      throw Recusa{"texto acima de " + std::to_string(kMaxCondicaoTexto) + " caracteres"};
    Analisador a(Separa(texto), colunas, dialect == SqlDialect::TSql);
    // Assigned only once the whole text has been parsed, so a refused condition leaves sql empty
    // and aceita false.
    r.sql = a.Condicao();
    r.aceita = true;
  } catch (const Recusa& recusa) {
    r.erro = "Condição de exceção recusada: " + recusa.motivo;
  }
  return r;
}

}  // namespace velmora::util
