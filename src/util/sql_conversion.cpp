// SQL Server's conversions of a varchar value into the numeric, bit and date-time types, as
// CAST/CONVERT applies them when a statement assigns a string literal to a column.
#include "util/sql_conversion.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <vector>

namespace velmora::util {

namespace {

// These tests cover ASCII only and do not depend on the locale, unlike those of <cctype>; a byte
// above 0x7F is neither digit nor letter.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Empty text is not a number here, so the date and time readers refuse an empty part, as in
// "1//2020", without a test of their own.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// SQL Server ignores blanks before and after a number or a date.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// Keeps the last digit: "000" becomes "0", which the callers compare with to detect zero.
std::string_view StripZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

SqlConversion Ok(std::string value) { return {true, std::move(value), {}}; }
SqlConversion Fail(std::string error) { return {false, {}, std::move(error)}; }

// The value as the messages quote it. It comes from outside and the message reaches the log:
// control characters are written as \xNN, and a long value is cut.
std::string Quoted(std::string_view text) {
  // Counts bytes of the value, not of the message: each control character takes one of the 60 but
  // is written as four.
  constexpr size_t kMax = 60;
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < kMax; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += text[i];
    }
  }
  if (text.size() > kMax) out += "...";
  return out + "'";
}

// ---- integers and bit ----------------------------------------------------------------------

SqlConversion ConvertInteger(const SqlColumnType& type, std::string_view text) {
  // bigint has one message for bad syntax and for overflow; the smaller types have two, which
  // quote the value as it came, blanks included.
  const bool big = type.name == "bigint";
  auto syntax = [&] {
    if (big) return Fail("Error converting data type varchar to bigint.");
    return Fail("Conversion failed when converting the varchar value " + Quoted(text) +
                " to data type " + type.name + ".");
  };
  auto overflow = [&] {
    if (big) return Fail("Error converting data type varchar to bigint.");
    const char* article = type.name == "int" ? "an " : "a ";
    return Fail("The conversion of the varchar value " + Quoted(text) + " overflowed " + article +
                type.name + " column.");
  };
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // The empty text and a lone sign are 0.
  if (t.empty()) return Ok("0");
  // Only whole numbers pass: "1.5" and "1e3" are syntax failures, not rounded.
  if (!AllDigits(t)) return syntax();
  t = StripZeros(t);
  // Nineteen digits are at most 9,999,999,999,999,999,999, which fits in uint64_t, so the
  // from_chars below cannot overflow and its result needs no test. Leading zeros must be gone
  // first, or they would count.
  if (t.size() > 19) return overflow();
  uint64_t magnitude = 0;
  std::from_chars(t.data(), t.data() + t.size(), magnitude);
  // Drops the sign of "-0".
  if (magnitude == 0) return Ok("0");
  // The magnitude of the minimum, computed without negating it directly, which would overflow for
  // INT64_MIN. For smallint: -(-32768 + 1) is 32767, plus 1 is 32768. With a minimum of 0 only a
  // negative zero passes, and it has returned above.
  const uint64_t negativeLimit = type.min >= 0 ? 0 : static_cast<uint64_t>(-(type.min + 1)) + 1;
  if (negative ? magnitude > negativeLimit : magnitude > static_cast<uint64_t>(type.max))
    return overflow();
  // t has lost its sign and zeros, so "+007" is written as "7".
  return Ok((negative ? "-" : "") + std::string(t));
}

// Takes the words true and false in any letter case, or an integer, where anything but zero
// becomes 1: "-5" gives "1" and the empty text "0".
SqlConversion ConvertBit(std::string_view text) {
  const std::string_view t = Trim(text);
  // w must be given in lower case, since only the letters of t are lowered.
  auto word = [&](std::string_view w) {
    if (t.size() != w.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
      if (Lower(t[i]) != w[i]) return false;
    return true;
  };
  if (word("true")) return Ok("1");
  if (word("false")) return Ok("0");
  // Borrows the integer reader with the range of an int, so a number past that range fails as well
  // instead of becoming 1.
  SqlColumnType asInt;
  asInt.kind = SqlColumnType::Kind::Integer;
  asInt.name = "bit";
  asInt.min = INT32_MIN;
  asInt.max = INT32_MAX;
  SqlConversion n = ConvertInteger(asInt, text);
  // Replaces the integer reader's message, whether it reports syntax or overflow, by the single
  // one for bit.
  if (!n.ok)
    return Fail("Conversion failed when converting the varchar value " + Quoted(text) +
                " to data type bit.");
  return Ok(n.value == "0" ? "0" : "1");
}

// ---- decimal and money -------------------------------------------------------------------

// A plain decimal number: optional sign, digits with at most one ".", at least one digit.
struct PlainNumber {
  // Kept apart from the digits and still set for "-0.00"; Write decides whether it shows. The
  // digits stay as text, since a double could not hold the 38 a decimal may have.
  bool negative = false;
  std::string whole;     // digits before the mark, leading zeros removed ("0" when none)
  std::string fraction;  // digits after the mark
};

// Accepts "12." and ".5" but neither "." nor the empty text. On false, out may be partly filled
// and must not be used.
bool ReadPlain(std::string_view t, bool commas, PlainNumber& out) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.negative = t[i++] == '-';
  bool mark = false;
  size_t digits = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (IsDigit(c)) {
      (mark ? out.fraction : out.whole) += c;
      // Counts digits on both sides of the mark, so that a sign or a mark alone is refused below.
      ++digits;
    } else if (c == '.' && !mark) {
      mark = true;
    } else if (c == ',' && commas && !mark) {
      // money ignores grouping commas before the decimal point
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // The conditional makes a temporary string and StripZeros returns a view of it, so the copy has
  // to be made within this same expression.
  out.whole = std::string(StripZeros(out.whole.empty() ? "0" : out.whole));
  return true;
}

// Rounds the number to `scale` decimals, half away from zero.
void RoundTo(PlainNumber& n, int scale) {
  const size_t s = static_cast<size_t>(scale);
  if (n.fraction.size() <= s) {
    // Pads to exactly `scale` decimals: "1.5" at scale 4 becomes 1.5000. ConvertMoney relies on
    // this width when it joins the two parts.
    n.fraction.append(s - n.fraction.size(), '0');
    return;
  }
  // Only the first dropped digit decides, and it must be read before the resize removes it.
  const bool up = n.fraction[s] >= '5';
  n.fraction.resize(s);
  if (!up) return;
  // Whole part and fraction are joined so that a carry can cross the mark. 9.996 at scale 2 gives
  // the digits 999, which turn into 000 with i at -1; the 1 put in front makes 1000, split again
  // into 10 and 00.
  std::string digits = n.whole + n.fraction;
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0; --i) {
    if (digits[static_cast<size_t>(i)] == '9') {
      digits[static_cast<size_t>(i)] = '0';
    } else {
      ++digits[static_cast<size_t>(i)];
      break;
    }
  }
  if (i < 0) digits.insert(digits.begin(), '1');
  // Splits from the right, because the carry may have made the digits one longer.
  n.whole = std::string(StripZeros(digits.substr(0, digits.size() - s)));
  n.fraction = digits.substr(digits.size() - s);
}

// A negative number rounded to zero loses its sign: "-0.004" at scale 2 is written as "0.00". At
// scale 0 there is no decimal mark.
std::string Write(const PlainNumber& n) {
  const bool zero = n.whole == "0" && n.fraction.find_first_not_of('0') == std::string::npos;
  std::string out = n.negative && !zero ? "-" : "";
  out += n.whole;
  if (!n.fraction.empty()) out += "." + n.fraction;
  return out;
}

// Empty text fails here, whereas the integer, money and float conversions read it as zero.
SqlConversion ConvertDecimal(const SqlColumnType& type, std::string_view text) {
  PlainNumber n;
  if (!ReadPlain(Trim(text), false, n))
    return Fail("Error converting data type varchar to numeric.");
  RoundTo(n, type.scale);
  // Counted after rounding, which can add a digit: 99.996 in a decimal(4,2) becomes 100.00 and
  // overflows. A whole part of "0" counts as no digits, so a decimal(2,2) can hold 0.25.
  const size_t whole = n.whole == "0" ? 0 : n.whole.size();
  if (whole > static_cast<size_t>(type.precision - type.scale))
    return Fail("Arithmetic overflow error converting varchar to data type numeric.");
  return Ok(Write(n));
}

SqlConversion ConvertMoney(const SqlColumnType& type, std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return Ok("0.0000");
  // A currency sign may stand before the number or after its sign.
  std::string plain;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') plain += t[i++];
  if (i < t.size() && t[i] == '$') ++i;
  // Taken only when no sign came before the "$", so "-$5" and "$-5" both become "-5". In "-$-5"
  // the second sign stays in the rest, and ReadPlain refuses it.
  if (plain.empty() && i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
  plain.append(t.substr(i));
  PlainNumber n;
  if (!ReadPlain(plain, true, n))
    return Fail("Cannot convert a char value to money. The char value has incorrect syntax.");
  RoundTo(n, 4);
  // money: -922,337,203,685,477.5808 to 922,337,203,685,477.5807; smallmoney: +-214,748.3647
  const std::string limit = type.smallMoney ? "2147483647" : "9223372036854775807";
  // The amount in ten-thousandths, as digits: 1.5000 becomes 15000. Comparing text with the limit
  // avoids overflow for amounts of any length.
  std::string units = (n.whole == "0" ? "" : n.whole) + n.fraction;
  if (units.empty()) units = "0";
  const std::string_view u = StripZeros(units);
  // Without leading zeros the longer number is the larger one, and for equal lengths the order of
  // the text is the order of the numbers.
  const bool over = u.size() > limit.size() || (u.size() == limit.size() && u > limit);
  // The negative end of money lies one unit further out than the positive one, so this single
  // value is let through.
  const bool atNegativeEnd = !type.smallMoney && n.negative && u == "9223372036854775808";
  if (over && !atNegativeEnd)
    return Fail(std::string("Arithmetic overflow error converting expression to data type ") +
                (type.smallMoney ? "smallmoney." : "money."));
  return Ok(Write(n));
}

// ---- float and real ------------------------------------------------------------------------

SqlConversion ConvertFloat(const SqlColumnType& type, std::string_view text) {
  const std::string error =
      std::string("Error converting data type varchar to ") + (type.single ? "real." : "float.");
  std::string_view t = Trim(text);
  if (t.empty()) return Ok("0");
  // The number rewritten for std::from_chars, which takes no leading "+": "+.5E+3" becomes
  // "0.5e3".
  std::string norm;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') {
    if (t[i] == '-') norm += '-';
    ++i;
  }
  std::string whole, fraction;
  for (; i < t.size() && IsDigit(t[i]); ++i) whole += t[i];
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && IsDigit(t[i]); ++i) fraction += t[i];
  if (whole.empty() && fraction.empty()) return Fail(error);
  norm += whole.empty() ? "0" : whole;
  if (!fraction.empty()) norm += "." + fraction;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      if (t[i] == '-') norm += '-';
      ++i;
    }
    const size_t start = i;
    for (; i < t.size() && IsDigit(t[i]); ++i) norm += t[i];
    // An exponent mark needs at least one digit after it: "1e" and "1e-" fail.
    if (i == start) return Fail(error);
  }
  // Anything left unread, such as a second mark or a grouping comma, fails the whole value.
  if (i != t.size()) return Fail(error);
  double v = 0;
  const auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
  // A result out of range is an error; one too small to represent is 0.
  if (res.ec == std::errc::result_out_of_range) {
    // Tell an underflow (tiny exponent) from an overflow by the exponent's sign.
    if (norm.find("e-") == std::string::npos) return Fail(error);
    // "1e-400" arrives here and becomes 0, while "1e400" has failed above.
    v = 0;
  } else if (res.ec != std::errc() || !std::isfinite(v)) {
    return Fail(error);
  }
  if (type.single) {
    // Must come before the cast below, as converting a double beyond the range of float is
    // undefined.
    if (std::fabs(v) > static_cast<double>(FLT_MAX)) return Fail(error);
    char buf[64];
    // The float overload writes the shortest text that reads back as the same float: 0.1 stays
    // "0.1", where the widened double would show the float's error in further digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    return Ok(std::string(buf, r.ptr));
  }
  return Ok(NumberForSql(v));
}

// ---- date and time -------------------------------------------------------------------------

struct DateParts {
  // The defaults are the date of a text that holds only a time, or nothing.
  int year = 1900, month = 1, day = 1;
};

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m indexes the table and must be 1 to 12; ReadDateTime tests it before calling.
int DaysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Checks nothing: the callers pass only digits, and few enough not to overflow an int.
int Number(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Two-digit years as SQL Server's default cut-off (2049) reads them.
int FullYear(std::string_view digits) {
  // "49" gives 2049 and "50" gives 1950; a year of more than two digits is taken as it stands.
  const int y = Number(digits);
  if (digits.size() > 2) return y;
  return y < 50 ? 2000 + y : 1900 + y;
}

// Returns 1 to 12, or 0 when the word is no month. "sep" and "september" match, "sept" does not.
int MonthByName(std::string_view word) {
  static constexpr const char* kMonths[] = {"january",   "february", "march",    "april",
                                            "may",       "june",     "july",     "august",
                                            "september", "october",  "november", "december"};
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::string_view full = kMonths[m];
    if (word.size() > full.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) same = Lower(word[i]) == full[i];
    // The abbreviation of three letters or the full name.
    if (same && (word.size() == 3 || word.size() == full.size())) return m + 1;
  }
  return 0;
}

// "h[h]:m[m][:s[s][.fff | :fff]]" with an optional AM/PM right after it or as the next word,
// or "h[h]AM".
bool ReadTime(std::string_view t, std::string_view ampm) {
  // Only checks the time and returns none of it, since ConvertDateTime hands the original text on.
  // ampm is the word after the time, empty when that word is not AM or PM.
  auto isAmPm = [](std::string_view s) {
    return s.size() == 2 && (Lower(s[0]) == 'a' || Lower(s[0]) == 'p') && Lower(s[1]) == 'm';
  };
  bool twelve = !ampm.empty();
  if (twelve && !isAmPm(ampm)) return false;
  if (!twelve && t.size() > 2 && isAmPm(t.substr(t.size() - 2))) {
    twelve = true;
    t.remove_suffix(2);
  }
  std::string_view fraction;
  // The fraction is cut off before the split at the colons, so that the last part holds the
  // seconds alone.
  if (const size_t dot = t.find('.'); dot != std::string_view::npos) {
    fraction = t.substr(dot + 1);
    t = t.substr(0, dot);
    if (!AllDigits(fraction) || fraction.size() > 7) return false;
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end to store the last part. A trailing colon leaves an empty part,
  // which AllDigits refuses below.
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || t[i] == ':') {
      parts.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  // A bare number is a time only with AM/PM; "h:m:s:fff" has its milliseconds after a colon.
  if (parts.size() == 1 && !twelve) return false;
  if (parts.size() > 4 || (parts.size() == 4 && !fraction.empty())) return false;
  // A fraction needs seconds before it: "10:30.5" is refused.
  if (!fraction.empty() && parts.size() < 3) return false;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!AllDigits(parts[i]) || parts[i].size() > (i == 3 ? 3u : 2u)) return false;
  const int h = Number(parts[0]);
  if (twelve ? h > 12 : h > 23) return false;
  if (parts.size() > 1 && Number(parts[1]) > 59) return false;
  if (parts.size() > 2 && Number(parts[2]) > 59) return false;
  return true;
}

// Syntax and Range are kept apart because datetime and smalldatetime report them with different
// messages.
enum class DateRead { Ok, Syntax, Range };

// A numeric date "a<sep>b<sep>c" with one separator among "/", "-" and ".".
bool ReadSeparatedDate(std::string_view t, DateParts& d) {
  char sep = 0;
  // The first separator found is the one used for the split, so a mixed date such as "1/2-2020"
  // gives two parts and is refused.
  for (char c : t)
    if (c == '/' || c == '-' || c == '.') {
      sep = c;
      break;
    }
  if (!sep) return false;
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || t[i] == sep) {
      parts.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  if (parts.size() != 3) return false;
  for (std::string_view p : parts)
    if (!AllDigits(p)) return false;
  if (parts[0].size() == 4) {  // year first: year-month-day
    if (parts[1].size() > 2 || parts[2].size() > 2) return false;
    d = {Number(parts[0]), Number(parts[1]), Number(parts[2])};
    return true;
  }
  // day/month/year (SET DATEFORMAT dmy)
  if (parts[0].size() > 2 || parts[1].size() > 2 || (parts[2].size() != 2 && parts[2].size() != 4))
    return false;
  // "15/03/24" becomes 15 March 2024. Month and day are not checked against the calendar here;
  // ReadDateTime does that once all words are read.
  d = {FullYear(parts[2]), Number(parts[1]), Number(parts[0])};
  return true;
}

// Fills d only from a date found in the text, so a lone time leaves the caller's defaults. The
// words are sorted into time, complete date, month name and loose numbers, and the last two are
// combined after the loop.
DateRead ReadDateTime(std::string_view text, DateParts& d) {
  std::string_view t = Trim(text);
  if (t.empty()) return DateRead::Ok;  // the empty text is 1900-01-01
  // ISO 8601 "yyyy-mm-ddThh:mm:ss[.fff]"
  if (t.size() > 11 && t[10] == 'T' && t[4] == '-' && t[7] == '-') {
    if (!AllDigits(t.substr(0, 4)) || !AllDigits(t.substr(5, 2)) || !AllDigits(t.substr(8, 2)) ||
        !ReadTime(t.substr(11), {}))
      return DateRead::Syntax;
    d = {Number(t.substr(0, 4)), Number(t.substr(5, 2)), Number(t.substr(8, 2))};
    return DateRead::Ok;
  }
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || t[i] == ' ') {
      // Runs of blanks yield no empty words, so front() and back() below are valid.
      if (i > start) words.push_back(t.substr(start, i - start));
      start = i + 1;
    }
  bool haveTime = false, haveDate = false;
  int month = 0;
  std::vector<std::string_view> numbers;  // of an alphabetic date
  for (size_t w = 0; w < words.size(); ++w) {
    std::string_view word = words[w];
    const bool next = w + 1 < words.size();
    const bool ampmNext = next && words[w + 1].size() == 2 &&
                          (Lower(words[w + 1][0]) == 'a' || Lower(words[w + 1][0]) == 'p') &&
                          Lower(words[w + 1][1]) == 'm';
    // A word is a time if it has a colon, if AM or PM follows it, or if it starts with a digit and
    // ends with a letter, as "10pm". This must precede the number tests, or the 10 of "10 PM"
    // would be held as a day.
    if (word.find(':') != std::string_view::npos || ampmNext ||
        (IsDigit(word.front()) && word.size() > 2 && IsAlpha(word.back()))) {
      if (haveTime || !ReadTime(word, ampmNext ? words[w + 1] : std::string_view{}))
        return DateRead::Syntax;
      haveTime = true;
      // Skips the AM or PM that was read together with this word.
      if (ampmNext) ++w;
      continue;
    }
    if (haveDate) return DateRead::Syntax;
    // Allows for the comma in "March 15, 2024"; a comma standing alone leaves nothing and is
    // refused.
    if (word.back() == ',') word.remove_suffix(1);
    if (word.empty()) return DateRead::Syntax;
    if (IsAlpha(word.front())) {
      if (month) return DateRead::Syntax;
      month = MonthByName(word);
      if (!month) return DateRead::Syntax;
      continue;
    }
    // Numbers of a date with a month name are held until the loop ends. Before the name is seen,
    // only a short number directly followed by a word counts, as the 15 of "15 March 2024"; after
    // it, every number that is not a time does, up to two.
    if (month || (AllDigits(word) && word.size() <= 2 && next && IsAlpha(words[w + 1].front()))) {
      if (!AllDigits(word) || word.size() > 4 || numbers.size() == 2) return DateRead::Syntax;
      numbers.push_back(word);
      continue;
    }
    if (AllDigits(word)) {
      // Unseparated: yyyymmdd, yymmdd or a year alone.
      if (word.size() == 8)
        d = {Number(word.substr(0, 4)), Number(word.substr(4, 2)), Number(word.substr(6, 2))};
      else if (word.size() == 6)
        d = {FullYear(word.substr(0, 2)), Number(word.substr(2, 2)), Number(word.substr(4, 2))};
      else if (word.size() == 4)
        d = {Number(word), 1, 1};
      else
        return DateRead::Syntax;
      haveDate = true;
      continue;
    }
    if (!ReadSeparatedDate(word, d)) return DateRead::Syntax;
    haveDate = true;
  }
  // With a month name the year and day may come in either order: "March 15 2024" and "March 2024
  // 15" give the same date.
  if (month) {
    if (haveDate || numbers.empty()) return DateRead::Syntax;
    // The four-digit number is the year; otherwise the first number is the day.
    std::string_view year, day;
    if (numbers.size() == 1) {
      // A single number is the year and the day becomes 1: "March 2024" is 1 March 2024.
      year = numbers[0];
    } else if (numbers[1].size() == 4 || numbers[0].size() > 2) {
      (numbers[0].size() > 2 ? year : day) = numbers[0];
      (numbers[0].size() > 2 ? day : year) = numbers[1];
    } else {
      day = numbers[0];
      year = numbers[1];
    }
    if (year.size() != 2 && year.size() != 4) return DateRead::Syntax;
    // Also refuses two long numbers, as in "March 2024 2023", since one of them was taken for the
    // day.
    if (!day.empty() && day.size() > 2) return DateRead::Syntax;
    d = {FullYear(year), month, day.empty() ? 1 : Number(day)};
    haveDate = true;
  }
  if (!haveDate && !haveTime) return DateRead::Syntax;
  // The month is tested first because DaysIn uses it as an index.
  if (d.month < 1 || d.month > 12 || d.day < 1) return DateRead::Range;
  if (d.day > DaysIn(d.year, d.month)) return DateRead::Range;
  return DateRead::Ok;
}

SqlConversion ConvertDateTime(const SqlColumnType& type, std::string_view text) {
  static const std::string kSyntax =
      "Conversion failed when converting date and/or time from character string.";
  // datetime and smalldatetime have a message of their own for a date out of range; the other
  // types give the syntax message for both failures.
  const bool legacy = type.date == SqlColumnType::DateKind::DateTime ||
                      type.date == SqlColumnType::DateKind::SmallDateTime;
  const std::string range = "The conversion of a varchar data type to a " + type.name +
                            " data type resulted in an out-of-range value.";
  DateParts d;
  switch (ReadDateTime(text, d)) {
    case DateRead::Syntax:
      return Fail(kSyntax);
    case DateRead::Range:
      return Fail(legacy ? range : kSyntax);
    case DateRead::Ok:
      break;
  }
  // Puts the date in one number that sorts by time, 15 March 2024 being 20240315, so the
  // smalldatetime limits take two comparisons.
  const int ymd = d.year * 10000 + d.month * 100 + d.day;
  bool inRange = d.year >= 1 && d.year <= 9999;
  if (type.date == SqlColumnType::DateKind::DateTime) inRange = inRange && d.year >= 1753;
  if (type.date == SqlColumnType::DateKind::SmallDateTime)
    inRange = ymd >= 19000101 && ymd <= 20790606;
  if (!inRange) return Fail(legacy ? range : kSyntax);
  // The text is only checked, never rewritten: it goes on as it came, with its blanks and its own
  // date format.
  return Ok(std::string(text));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The numbers inside "(p[, s])"; absent ones keep their defaults.
void ReadArguments(std::string_view rest, int& first, int& second) {
  // "(10, 4)" sets first to 10 and second to 4, "(10)" sets first alone, and a type without
  // parentheses changes neither.
  const size_t open = rest.find('(');
  if (open == std::string_view::npos) return;
  int* target = &first;
  // -1 means that no digit was read, so an argument such as "max" leaves the default in place.
  int value = -1;
  for (size_t i = open + 1; i < rest.size() && rest[i] != ')'; ++i) {
    if (IsDigit(rest[i])) {
      value = (value < 0 ? 0 : value * 10) + (rest[i] - '0');
    } else if (rest[i] == ',') {
      if (value >= 0) *target = value;
      value = -1;
      target = &second;
    }
  }
  if (value >= 0) *target = value;
}

}  // namespace

SqlColumnType ParseSqlColumnType(std::string_view declared) {
  std::string lower;
  for (char c : Trim(declared)) lower += Lower(c);
  std::string_view d = lower;
  size_t end = 0;
  while (end < d.size() && (IsAlpha(d[end]) || IsDigit(d[end]))) ++end;
  // The name ends at the first character that is neither letter nor digit, so "decimal(10,2)" and
  // "decimal (10,2)" both give "decimal".
  const std::string base(d.substr(0, end));
  SqlColumnType t;
  t.name = base;
  using K = SqlColumnType::Kind;
  auto integer = [&](const char* name, int64_t lo, int64_t hi) {
    t.kind = K::Integer;
    // Replaces the declared spelling, so that "integer" is reported as "int" and gets the article
    // ConvertInteger picks for that name.
    t.name = name;
    t.min = lo;
    t.max = hi;
  };
  if (base == "int" || base == "integer") {
    integer("int", INT32_MIN, INT32_MAX);
  } else if (base == "smallint") {
    integer("smallint", INT16_MIN, INT16_MAX);
  } else if (base == "tinyint") {
    // The minimum of 0 is what makes ConvertInteger refuse negative values and TakenUnchanged
    // leave the type to the full conversion.
    integer("tinyint", 0, 255);
  } else if (base == "bigint") {
    integer("bigint", INT64_MIN, INT64_MAX);
  } else if (base == "bit") {
    t.kind = K::Bit;
  } else if (base == "decimal" || base == "numeric" || base == "dec") {
    t.kind = K::Decimal;
    t.precision = 18;
    t.scale = 0;
    ReadArguments(d.substr(end), t.precision, t.scale);
    // The precision is settled before the scale is capped by it. ConvertDecimal needs the scale
    // within the precision, or its count of whole digits would go negative.
    if (t.precision < 1 || t.precision > 38) t.precision = 18;
    if (t.scale > t.precision) t.scale = t.precision;
  } else if (base == "money" || base == "smallmoney") {
    t.kind = K::Money;
    t.smallMoney = base == "smallmoney";
  } else if (base == "float" || base == "real" || base == "double") {
    t.kind = K::Float;
    // Without an argument a float is double precision; float(24) and below is single, as is real.
    int n = 53, unused = 0;
    ReadArguments(d.substr(end), n, unused);
    t.single = base == "real" || (base == "float" && n <= 24);
  } else if (base == "datetime" || base == "smalldatetime" || base == "date" ||
             base == "datetime2" || base == "time" || StartsWith(base, "datetimeoffset")) {
    t.kind = K::DateTime;
    t.date = base == "datetime"        ? SqlColumnType::DateKind::DateTime
             : base == "smalldatetime" ? SqlColumnType::DateKind::SmallDateTime
             : base == "date"          ? SqlColumnType::DateKind::Date
             : base == "time"          ? SqlColumnType::DateKind::Time
                                       : SqlColumnType::DateKind::DateTime2;
  }
  return t;
}

// A quick test that spares the full conversion when the text already is a plain number that fits.
// False is no refusal: it only means that ConvertForColumn has to decide.
bool TakenUnchanged(const SqlColumnType& type, std::string_view t) {
  if (type.kind != SqlColumnType::Kind::Integer && type.kind != SqlColumnType::Kind::Decimal)
    return false;
  if (!t.empty() && t.front() == '-') t.remove_prefix(1);
  size_t whole = 0;
  while (whole < t.size() && IsDigit(t[whole])) ++whole;
  // Digits without a leading zero ("0" itself is fine).
  if (whole == 0 || (whole > 1 && t[0] == '0')) return false;
  if (type.kind == SqlColumnType::Kind::Integer) {
    // Up to 9 digits fit an int, 2 a tinyint, 4 a smallint, 18 a bigint.
    const size_t limit = type.max >= INT64_MAX   ? 18
                         : type.max >= INT32_MAX ? 9
                         : type.max >= INT16_MAX ? 4
                                                 : 2;
    // The minus sign is already gone from t, so a type that takes no negatives cannot be settled
    // here; type.min < 0 leaves tinyint out.
    return whole == t.size() && whole <= limit && type.min < 0;
  }
  // A whole part of "0" counts as one digit here, unlike in ConvertDecimal, so 0.25 for a
  // decimal(2,2) takes the full conversion, which accepts it.
  if (whole > static_cast<size_t>(type.precision - type.scale)) return false;
  if (whole == t.size()) return true;
  if (t[whole] != '.') return false;
  const size_t fraction = t.size() - whole - 1;
  // More decimals than the scale need rounding, and "12." needs rewriting, so both go to the full
  // conversion.
  if (fraction == 0 || fraction > static_cast<size_t>(type.scale)) return false;
  for (size_t i = whole + 1; i < t.size(); ++i)
    if (!IsDigit(t[i])) return false;
  return true;
}

// Chooses the conversion by kind alone; a column of kind Other takes the text unchanged, without a
// check.
SqlConversion ConvertForColumn(const SqlColumnType& type, std::string_view text) {
  switch (type.kind) {
    case SqlColumnType::Kind::Integer:
      return ConvertInteger(type, text);
    case SqlColumnType::Kind::Bit:
      return ConvertBit(text);
    case SqlColumnType::Kind::Decimal:
      return ConvertDecimal(type, text);
    case SqlColumnType::Kind::Money:
      return ConvertMoney(type, text);
    case SqlColumnType::Kind::Float:
      return ConvertFloat(type, text);
    case SqlColumnType::Kind::DateTime:
      return ConvertDateTime(type, text);
    case SqlColumnType::Kind::Other:
      break;
  }
  return Ok(std::string(text));
}

std::string NumberForSql(double value) {
  if (!std::isfinite(value)) return "0";
  // Also catches negative zero, which would otherwise be written as "-0".
  if (value == 0) return "0";
  char buf[512];
  const double a = std::fabs(value);
  // Ordinary sizes are written without an exponent, 0.00001 as "0.00001" and not "1e-05". Beyond
  // these bounds the exponent form keeps the text short, 1e40 being "1e+40", so buf is large
  // enough either way.
  const auto format =
      a >= 1e-20 && a < 1e38 ? std::chars_format::fixed : std::chars_format::scientific;
  // std::to_chars ignores the locale and writes the shortest digits that read back as the same
  // double.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, format);
  return std::string(buf, r.ptr);
}

}  // namespace velmora::util
