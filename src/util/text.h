#pragma once
// Small text helpers: letter case (two rules, see below), trimming, digits, counting and
// looking up texts. None of them consults the C/C++ locale.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::util {
// ---- ASCII letter case ----
// For protocol tokens, SQL names, commands and the names of classes, methods, roles and
// session values: only A-Z/a-z change; every other byte (UTF-8 included) stays as it is.

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline std::string AsciiUpperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string AsciiLowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

inline bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Position of the first occurrence of `part` in `text` without regard to ASCII letter case;
// npos when there is none (0 for an empty part).
inline size_t FindIgnoreCase(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  if (part.size() > text.size()) return std::string_view::npos;
  const char lower = AsciiLower(part[0]);
  const char upper = AsciiUpper(part[0]);
  const std::string_view rest = part.substr(1);
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if ((text[i] == lower || text[i] == upper) &&
        EqualsIgnoreCase(text.substr(i + 1, rest.size()), rest)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// ---- Letter case of names and texts ----
// For column and table names, settings and messages written in Portuguese: ASCII letters and
// the Latin-1 Supplement small letters of UTF-8 text, U+00E0..U+00FE except U+00F7 (the
// division sign), map to their capitals; "ÿ" and "ß" stay. Both forms of such a letter are two
// bytes, so the mapping never changes a text's length.
std::string UpperText(std::string_view text);
bool SameTextCI(std::string_view a, std::string_view b);

// ---- Other helpers ----

// `text` without the leading and trailing characters that appear in `characters`.
std::string_view Trim(std::string_view text, std::string_view characters);

// The decimal digits 0-9 of the text, in order (a CNPJ or an address without its punctuation).
std::string SoNumeros(std::string_view text);

// Occurrences of `part` in `text`, exact case, without overlap; 0 for an empty part.
int ContaOcorrencias(std::string_view part, std::string_view text);

// Index of the first item equal to `value` (exact case, no trimming); -1 when none is.
int IndiceString(std::string_view value, const std::vector<std::string>& items);

}  // namespace velmora::util
