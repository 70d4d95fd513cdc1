#include "tds_server.h"

#include <boost/asio.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "util/utf8.h"

using namespace velmora::util;

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Packet types.
constexpr uint8_t kSqlBatch = 1;
constexpr uint8_t kRpc = 3;
constexpr uint8_t kReply = 4;
constexpr uint8_t kAttention = 6;
constexpr uint8_t kTransaction = 14;
constexpr uint8_t kLogin7 = 16;
constexpr uint8_t kPrelogin = 18;

// Tokens.
constexpr uint8_t kReturnStatus = 0x79;
constexpr uint8_t kColMetadata = 0x81;
constexpr uint8_t kErrorToken = 0xAA;
constexpr uint8_t kLoginAck = 0xAD;
constexpr uint8_t kRowToken = 0xD1;
constexpr uint8_t kNbcRow = 0xD2;
constexpr uint8_t kEnvChange = 0xE3;
constexpr uint8_t kDone = 0xFD;
constexpr uint8_t kDoneProc = 0xFE;
constexpr uint8_t kDoneInProc = 0xFF;

// Status bits of the three DONE tokens, combined with OR. kDoneMore tells the driver to keep
// reading because another DONE follows; kDoneCount says that the row count in the token is valid.
constexpr uint16_t kDoneMore = 0x01;
constexpr uint16_t kDoneError = 0x02;
constexpr uint16_t kDoneCount = 0x10;
constexpr uint16_t kDoneAttn = 0x20;

// Data types.
constexpr uint8_t kGuid = 0x24;
// Result columns are described with the nullable forms (the N types), whose values carry a length
// byte of their own. The fixed forms, such as kInt4, have no such byte and are met only when
// parameters are read.
constexpr uint8_t kIntN = 0x26;
constexpr uint8_t kDateN = 0x28;
constexpr uint8_t kTimeN = 0x29;
constexpr uint8_t kDateTime2N = 0x2A;
constexpr uint8_t kDateTimeOffsetN = 0x2B;
constexpr uint8_t kInt1 = 0x30;
constexpr uint8_t kBit = 0x32;
constexpr uint8_t kInt2 = 0x34;
constexpr uint8_t kInt4 = 0x38;
constexpr uint8_t kDateTim4 = 0x3A;
[[maybe_unused]] constexpr uint8_t kFlt4 = 0x3B;
[[maybe_unused]] constexpr uint8_t kMoney = 0x3C;
constexpr uint8_t kDateTime = 0x3D;
constexpr uint8_t kFlt8 = 0x3E;
constexpr uint8_t kNText = 0x63;
constexpr uint8_t kText = 0x23;
constexpr uint8_t kBitN = 0x68;
constexpr uint8_t kDecimalN = 0x6A;
constexpr uint8_t kNumericN = 0x6C;
constexpr uint8_t kFltN = 0x6D;
constexpr uint8_t kMoneyN = 0x6E;
constexpr uint8_t kDateTimN = 0x6F;
[[maybe_unused]] constexpr uint8_t kMoney4 = 0x7A;
constexpr uint8_t kInt8 = 0x7F;
constexpr uint8_t kBigVarBinary = 0xA5;
constexpr uint8_t kBigVarChar = 0xA7;
// The same number as kLoginAck does no harm: token bytes and type bytes stand at different places
// in the stream and are never compared with each other.
constexpr uint8_t kBigBinary = 0xAD;
constexpr uint8_t kBigChar = 0xAF;
constexpr uint8_t kNVarChar = 0xE7;
constexpr uint8_t kNChar = 0xEF;

// Latin1_General_CI_AS (code page 1252): the collation of every character column and parameter.
constexpr uint8_t kCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

// Size of a whole packet with its 8-byte header, so 4088 bytes of payload fit. Login announces
// this value to the driver and Send cuts by it; the two must agree.
constexpr size_t kPacketSize = 4096;

[[noreturn]] void Bad(const std::string& what) { throw std::runtime_error("TDS: " + what); }

// ---- text conversions ----

std::string Utf16LeToUtf8(const uint8_t* p, size_t bytes) {
  // An odd last byte is dropped by the division. Units are put together from single bytes, so
  // neither the alignment of the buffer nor the byte order of the machine matters.
  std::u16string units(bytes / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return Utf16ToUtf8(units);
}

// Code page 1252 for the characters the tests use (Latin-1 range; others become '?').
std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  for (char16_t c : Utf8ToUtf16(s)) out += c < 0x100 ? static_cast<char>(c) : '?';
  return out;
}

// Mirrors Utf8ToCp1252: each byte becomes the UTF-16 unit of the same value, and the result is
// then encoded as UTF-8.
std::string Cp1252ToUtf8(const uint8_t* p, size_t n) {
  std::u16string units(p, p + n);
  return Utf16ToUtf8(units);
}

// ---- writing ----

class Writer {
 public:
  // Grows as values are appended. Integers go out low byte first except through u16be, which the
  // packet header and the prelogin offsets need.
  std::string bytes;
  // Keeps the low 8 bits only, so callers may pass a shifted value without masking it: u16(0x1234)
  // writes 34 and then 12.
  void u8(uint32_t v) { bytes += static_cast<char>(v & 0xFF); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u16be(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void raw(std::string_view s) { bytes += s; }
  void raw(const uint8_t* p, size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); }
  void ucs2(std::string_view utf8) {
    for (char16_t c : Utf8ToUtf16(utf8)) u16(c);
  }
  void bvarchar(std::string_view utf8) {  // byte length in characters, UTF-16
    u8(static_cast<uint32_t>(Utf8ToUtf16(utf8).size()));
    ucs2(utf8);
  }
  // Like bvarchar but with a two-byte count. Both counts are in UTF-16 units, not bytes: "é"
  // counts 1 and takes two bytes. bvarchar can therefore hold at most 255 units, and this one
  // 65535.
  void usvarchar(std::string_view utf8) {
    u16(static_cast<uint32_t>(Utf8ToUtf16(utf8).size()));
    ucs2(utf8);
  }
  // A token with a 2-byte length before its body.
  void token(uint8_t type, const std::string& body) {
    // The length comes before the body, so callers build the body in a second Writer and pass its
    // bytes once the size is known. The body must stay within 65535 bytes.
    u8(type);
    u16(static_cast<uint32_t>(body.size()));
    raw(body);
  }
};

// Ends one result or the whole answer, depending on the token. The count is written in any case,
// but means something to the driver only when the status holds kDoneCount.
void Done(Writer& w, uint8_t token, uint16_t status, uint64_t count, uint16_t command = 0xC1) {
  w.u8(token);
  w.u16(status);
  w.u16(command);
  w.u64(count);
}

// Field order and widths are fixed by the protocol: number, state, severity, message with a
// two-byte count, server and procedure names with one-byte counts, then the line number in four
// bytes. The procedure name is left empty.
void ErrorToken(Writer& w, const TdsServer::Error& e) {
  Writer b;
  b.u32(static_cast<uint32_t>(e.number));
  b.u8(static_cast<uint32_t>(e.state));
  b.u8(static_cast<uint32_t>(e.severity));
  b.usvarchar(e.message);
  b.bvarchar("VELMORA-TDS");
  b.bvarchar("");
  b.u32(1);
  w.token(kErrorToken, b.bytes);
}

// ---- column types ----

struct TypeSpec {
  std::string decl;  // as given
  uint8_t type = kIntN;
  int length = 4;  // INTN/FLTN/MONEYN/DATETIMN/BITN byte length; character/binary max length
  // A "max" type: length is then 0xFFFF, which in the column description announces values sent in
  // chunks. TypeInfo and Value must agree on this.
  bool max = false;
  // Precision is used by decimal and numeric alone; scale also gives the number of fraction digits
  // of time and datetime2.
  int precision = 0, scale = 0;
  bool fixed = false;    // char/nchar/binary: padded to the length
  bool unicode = false;  // nchar/nvarchar
};

// Splits a declaration into its name and its arguments and picks the matching wire type.
// "decimal(10,2)" gives precision 10, scale 2 and a length of 9 bytes; "nvarchar(50)" gives 100
// bytes. The name may be in any case, while "max" is recognised in lower case. An unknown name
// throws.
TypeSpec ParseType(const std::string& decl) {
  TypeSpec t;
  t.decl = decl;
  std::string base = decl, args;
  if (size_t p = decl.find('('); p != std::string::npos) {
    base = decl.substr(0, p);
    args = decl.substr(p + 1, decl.find(')') - p - 1);
  }
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int a1 = 0, a2 = 0;
  if (!args.empty() && args != "max") {
    // std::stoi stops at the comma, so "10,2" yields 10 here, and the part after the comma is
    // parsed separately.
    a1 = std::stoi(args);
    if (size_t comma = args.find(','); comma != std::string::npos)
      a2 = std::stoi(args.substr(comma + 1));
  }
  const bool max = args == "max";
  auto integer = [&](int n) {
    t.type = kIntN;
    t.length = n;
  };
  if (base == "int")
    integer(4);
  else if (base == "smallint")
    integer(2);
  else if (base == "tinyint")
    integer(1);
  else if (base == "bigint")
    integer(8);
  else if (base == "bit") {
    t.type = kBitN;
    t.length = 1;
  } else if (base == "decimal" || base == "numeric") {
    t.type = base == "decimal" ? kDecimalN : kNumericN;
    t.precision = args.empty() ? 18 : a1;
    t.scale = a2;
    // One sign byte plus a magnitude of 4, 8, 12 or 16 bytes, the smallest that holds the
    // precision. Precision 9 needs 5 bytes in all, precision 10 needs 9.
    t.length = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
  } else if (base == "money" || base == "smallmoney") {
    t.type = kMoneyN;
    t.length = base == "money" ? 8 : 4;
  } else if (base == "float" || base == "real") {
    t.type = kFltN;
    t.length = base == "float" ? 8 : 4;
  } else if (base == "datetime" || base == "smalldatetime") {
    t.type = kDateTimN;
    t.length = base == "datetime" ? 8 : 4;
  } else if (base == "date") {
    t.type = kDateN;
  } else if (base == "time") {
    t.type = kTimeN;
    // A time type without arguments has seven fraction digits, as in SQL Server. The scale also
    // decides how many bytes the value takes (TimeBytes).
    t.scale = args.empty() ? 7 : a1;
  } else if (base == "datetime2") {
    t.type = kDateTime2N;
    t.scale = args.empty() ? 7 : a1;
  } else if (base == "uniqueidentifier") {
    t.type = kGuid;
    t.length = 16;
  } else if (base == "char" || base == "varchar") {
    t.type = base == "char" ? kBigChar : kBigVarChar;
    t.fixed = base == "char";
    t.max = max;
    t.length = max ? 0xFFFF : (args.empty() ? 1 : a1);
  } else if (base == "nchar" || base == "nvarchar") {
    t.type = base == "nchar" ? kNChar : kNVarChar;
    t.fixed = base == "nchar";
    t.unicode = true;
    t.max = max;
    // The wire length of Unicode types is in bytes, two for each declared character; Value halves
    // it again when it pads nchar. Without an argument the declared length is 1.
    t.length = max ? 0xFFFF : 2 * (args.empty() ? 1 : a1);
  } else if (base == "varbinary" || base == "binary") {
    t.type = base == "binary" ? kBigBinary : kBigVarBinary;
    t.fixed = base == "binary";
    t.max = max;
    t.length = max ? 0xFFFF : (args.empty() ? 1 : a1);
  } else {
    Bad("unknown column type " + decl);
  }
  return t;
}

// Bytes that hold one day counted in units of the scale. Scale 2 has 8,640,000 units a day, which
// fit in 3 bytes; scale 4 has 864,000,000 and needs 4; scale 7 has 864,000,000,000 and needs 5.
int TimeBytes(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// Describes a column's type, with a layout that differs by family: a length byte, precision and
// scale, a scale alone, or a two-byte length with a collation for characters. The driver decodes
// the values by what is said here, so a change must be matched in Value.
void TypeInfo(Writer& w, const TypeSpec& t) {
  w.u8(t.type);
  switch (t.type) {
    case kIntN:
    case kBitN:
    case kFltN:
    case kMoneyN:
    case kDateTimN:
    case kGuid:
      w.u8(static_cast<uint32_t>(t.length));
      break;
    case kDecimalN:
    case kNumericN:
      w.u8(static_cast<uint32_t>(t.length));
      w.u8(static_cast<uint32_t>(t.precision));
      w.u8(static_cast<uint32_t>(t.scale));
      break;
    case kDateN:
      break;
    case kTimeN:
    case kDateTime2N:
      w.u8(static_cast<uint32_t>(t.scale));
      break;
    case kBigChar:
    case kBigVarChar:
    case kNChar:
    case kNVarChar:
      w.u16(static_cast<uint32_t>(t.length));
      w.raw(kCollation, 5);
      break;
    default:  // binary
      w.u16(static_cast<uint32_t>(t.length));
      break;
  }
}

// Writes the low bytes of v. A negative number cast to unsigned keeps its two's complement form:
// -2 in two bytes goes out as FE FF.
void LittleEndian(Writer& w, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) w.u8(static_cast<uint32_t>(v >> (8 * i)));
}

// "yyyy-mm-dd" → days since 0001-01-01 (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last. 2024-03-01 then has day-of-year 0, and 2024-02-29 has day 365 of year 2023.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 1970-01-01
}
// The inverse of DaysFromCivil: takes days since 1970-01-01 and works back through 400-year eras
// of 146097 days, then to the year, the March-based month and the day.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections keep the last day of a leap cycle in its own year. Day 1460 of an era is the
  // 29th of February that ends the first four years: (1460 - 1) / 365 gives year 3, where a plain
  // division would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
// DaysFromCivil counts from 1970, so both values are negative: -719162 for year 1 and -25567 for
// 1900. Subtracting one of them turns a day number into the count a wire type uses, and adding it
// turns the count back.
const int64_t kEpoch0001 = DaysFromCivil(1, 1, 1);
const int64_t kEpoch1900 = DaysFromCivil(1900, 1, 1);

struct Moment {
  int y = 1900, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  // Held at the finest scale, seven digits, whatever the column's own scale; Value reduces it.
  int64_t fraction = 0;  // in 10^-7 s
};

// "yyyy-mm-dd[ hh:mm:ss[.fffffff]]" or "hh:mm:ss[.fffffff]".
Moment ParseMoment(const std::string& text) {
  Moment m;
  std::string timePart = text;
  // A dash at the fifth place marks a date. Without one the text is taken as a time and the date
  // stays at 1900-01-01.
  if (text.size() >= 10 && text[4] == '-') {
    m.y = std::stoi(text.substr(0, 4));
    m.mo = std::stoi(text.substr(5, 2));
    m.d = std::stoi(text.substr(8, 2));
    timePart = text.size() > 11 ? text.substr(11) : "";
  }
  // A time part shorter than "hh:mm:ss" is passed over, which leaves midnight; so does a date
  // given alone.
  if (timePart.size() >= 8) {
    m.h = std::stoi(timePart.substr(0, 2));
    m.mi = std::stoi(timePart.substr(3, 2));
    m.s = std::stoi(timePart.substr(6, 2));
    if (timePart.size() > 9) {
      std::string f = timePart.substr(9);
      // Pads or cuts the digits to seven, so that they count 10^-7 s: ".5" becomes "5000000", half
      // a second.
      f.resize(7, '0');
      m.fraction = std::stoll(f);
    }
  }
  return m;
}

// A decimal text as an unsigned scaled integer and a sign.
void ScaledDecimal(const std::string& text, int scale, unsigned __int128& magnitude,
                   bool& negative) {
  magnitude = 0;
  negative = false;
  // -1 means that no point has been seen; from then on it counts the decimals taken. With scale 2,
  // "-12.345" gives magnitude 1234 and negative true: the third decimal is cut, not rounded.
  int decimals = -1;
  for (char c : text) {
    if (c == '-')
      negative = true;
    else if (c == '.')
      decimals = 0;
    else if (c >= '0' && c <= '9') {
      if (decimals >= scale) continue;  // beyond the scale: cut off
      magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
      if (decimals >= 0) ++decimals;
    }
  }
  // Supplies the decimals the text lacks. At scale 4, "12.5" has magnitude 125 after one decimal
  // and is multiplied by 10 three times to 125000.
  for (int k = std::max(decimals, 0); k < scale; ++k) magnitude *= 10;
}

uint8_t HexNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return static_cast<uint8_t>(c - 'A' + 10);
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Collects the hex digits first and skips everything else, so the dashes of a GUID fall away
  // before the digits are paired.
  std::string digits;
  for (char c : hex)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(HexNibble(digits[i]) << 4 | HexNibble(digits[i + 1]));
  return out;
}

void PlpValue(Writer& w, const std::string& data) {
  // The chunked form of the "max" types: total length, chunks each with its own length, and a zero
  // length as the end mark. 4000 bytes go out as 1500, 1500 and 1000. An empty value is a total of
  // 0 followed directly by the end mark.
  w.u64(data.size());
  // Chunks smaller than a driver's fetch buffer, so a value spans several.
  constexpr size_t kChunk = 1500;
  for (size_t i = 0; i < data.size(); i += kChunk) {
    const size_t n = std::min(kChunk, data.size() - i);
    w.u32(static_cast<uint32_t>(n));
    w.raw(std::string_view(data).substr(i, n));
  }
  w.u32(0);
}

// Writes one value that is not NULL in the form TypeInfo announced for the column; ResultSetTokens
// marks NULLs in the row itself. The text must suit the type: std::stoll and std::stod throw on
// text without a number, and Serve then ends the connection.
void Value(Writer& w, const TypeSpec& t, const std::string& v) {
  switch (t.type) {
    case kIntN: {
      w.u8(static_cast<uint32_t>(t.length));
      LittleEndian(w, static_cast<uint64_t>(std::stoll(v)), t.length);
      break;
    }
    case kBitN:
      w.u8(1);
      w.u8(v == "1" || v == "true" || v == "True" ? 1 : 0);
      break;
    case kFltN: {
      w.u8(static_cast<uint32_t>(t.length));
      const double d = std::stod(v);
      if (t.length == 8) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        w.u64(bits);
      } else {
        const float f = static_cast<float>(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        w.u32(bits);
      }
      break;
    }
    case kMoneyN: {
      unsigned __int128 mag;
      bool neg;
      // Money is an integer of ten-thousandths whatever its size, hence the fixed scale 4: "1.5"
      // is 15000.
      ScaledDecimal(v, 4, mag, neg);
      const int64_t units = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
      w.u8(static_cast<uint32_t>(t.length));
      if (t.length == 8) {
        const uint64_t u = static_cast<uint64_t>(units);
        // The eight-byte form sends the high half first, with each half in little-endian order, so
        // a plain u64 would swap the halves. ReadParam puts them together the same way.
        w.u32(static_cast<uint32_t>(u >> 32));
        w.u32(static_cast<uint32_t>(u));
      } else {
        w.u32(static_cast<uint32_t>(static_cast<int32_t>(units)));
      }
      break;
    }
    case kDecimalN:
    case kNumericN: {
      unsigned __int128 mag;
      bool neg;
      ScaledDecimal(v, t.scale, mag, neg);
      w.u8(static_cast<uint32_t>(t.length));
      // The sign byte is 1 for positive and 0 for negative, and the magnitude follows without a
      // sign of its own. The length sent before it counts the sign byte, so the loop writes one
      // byte less.
      w.u8(neg ? 0 : 1);
      for (int i = 0; i < t.length - 1; ++i) w.u8(static_cast<uint32_t>(mag >> (8 * i)) & 0xFF);
      break;
    }
    case kDateTimN: {
      Moment m = ParseMoment(v);
      // Dates before 1900 give a negative count, which the signed 32-bit field of datetime can
      // carry.
      const int64_t days = DaysFromCivil(m.y, m.mo, m.d) - kEpoch1900;
      const int64_t seconds = m.h * 3600 + m.mi * 60 + m.s;
      w.u8(static_cast<uint32_t>(t.length));
      if (t.length == 8) {
        // 1/300 s ticks, rounded as SQL Server rounds .xx0/.xx3/.xx7.
        const int64_t ticks = seconds * 300 + (m.fraction * 300 + 5000000) / 10000000;
        w.u32(static_cast<uint32_t>(static_cast<int32_t>(days)));
        w.u32(static_cast<uint32_t>(ticks));
      } else {
        // The short form holds days and minutes in 16 bits each; seconds and fractions are
        // dropped.
        w.u16(static_cast<uint32_t>(days));
        w.u16(static_cast<uint32_t>(m.h * 60 + m.mi));
      }
      break;
    }
    case kDateN: {
      Moment m = ParseMoment(v);
      w.u8(3);
      LittleEndian(w, static_cast<uint64_t>(DaysFromCivil(m.y, m.mo, m.d) - kEpoch0001), 3);
      break;
    }
    case kTimeN:
    case kDateTime2N: {
      Moment m = ParseMoment(v);
      int64_t units = (m.h * 3600 + m.mi * 60 + m.s) * 10000000LL + m.fraction;
      // Reduces 10^-7 s units to the column's scale by cutting. 12:30:00.1234567 is 450001234567
      // units, and at scale 3 it becomes 45000123.
      for (int k = t.scale; k < 7; ++k) units /= 10;
      const int tb = TimeBytes(t.scale);
      // datetime2 sends its time first and then a three-byte date, so its length is three more
      // than that of a time with the same scale.
      w.u8(static_cast<uint32_t>(t.type == kTimeN ? tb : tb + 3));
      LittleEndian(w, static_cast<uint64_t>(units), tb);
      if (t.type == kDateTime2N)
        LittleEndian(w, static_cast<uint64_t>(DaysFromCivil(m.y, m.mo, m.d) - kEpoch0001), 3);
      break;
    }
    case kGuid: {
      std::string b = FromHex(v);
      if (b.size() != 16) Bad("bad uniqueidentifier " + v);
      w.u8(16);
      // The first three groups are little-endian on the wire.
      const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      for (int i : order) w.u8(static_cast<uint8_t>(b[static_cast<size_t>(i)]));
      break;
    }
    default: {
      std::string data;
      if (t.type == kBigVarBinary || t.type == kBigBinary) {
        data = FromHex(v);
        if (t.fixed) data.resize(static_cast<size_t>(t.length), '\0');
      } else if (t.unicode) {
        std::u16string u = Utf8ToUtf16(v);
        // resize pads with spaces and also cuts a longer text. The length is in bytes, hence the
        // halving to UTF-16 units.
        if (t.fixed) u.resize(static_cast<size_t>(t.length / 2), u' ');
        for (char16_t c : u) {
          data += static_cast<char>(c & 0xFF);
          data += static_cast<char>(c >> 8);
        }
      } else {
        data = Utf8ToCp1252(v);
        if (t.fixed) data.resize(static_cast<size_t>(t.length), ' ');
      }
      if (t.max) {
        PlpValue(w, data);
      } else {
        w.u16(static_cast<uint32_t>(data.size()));
        w.raw(data);
      }
      break;
    }
  }
}

void NullValue(Writer& w, const TypeSpec& t) {
  switch (t.type) {
    case kBigChar:
    case kBigVarChar:
    case kNChar:
    case kNVarChar:
    case kBigBinary:
    case kBigVarBinary:
      if (t.max)
        w.u64(~0ULL);
      else
        w.u16(0xFFFF);
      break;
    default:
      w.u8(0);
      break;
  }
}

// Writes the column descriptions once and then the rows, keeping the parsed types so that each
// value is encoded as its column was announced. The caller adds the DONE token that closes the
// set.
void ResultSetTokens(Writer& w, const TdsServer::ResultSet& rs) {
  std::vector<TypeSpec> types;
  w.u8(kColMetadata);
  w.u16(static_cast<uint32_t>(rs.columns.size()));
  for (const auto& c : rs.columns) {
    types.push_back(ParseType(c.type));
    w.u32(0);       // user type
    w.u16(0x0009);  // nullable, updatable unknown
    TypeInfo(w, types.back());
    w.bvarchar(c.name);
  }
  for (const auto& row : rs.rows) {
    // Row values carry no column number, so a missing or extra one would make the driver misread
    // everything after it. The exception ends the session instead.
    if (row.size() != types.size()) Bad("row with a wrong number of values");
    const bool nulls = std::any_of(row.begin(), row.end(), [](const auto& v) { return !v; });
    if (nulls) {
      w.u8(kNbcRow);
      // One bit per column, lowest bit first, set for NULL. Ten columns take 2 bytes, and a NULL
      // in the tenth sets bit 1 of the second byte. Columns marked here have no value in the row
      // at all.
      std::string bitmap((types.size() + 7) / 8, '\0');
      for (size_t i = 0; i < row.size(); ++i)
        if (!row[i]) bitmap[i / 8] = static_cast<char>(bitmap[i / 8] | (1 << (i % 8)));
      w.raw(bitmap);
      for (size_t i = 0; i < row.size(); ++i)
        if (row[i]) Value(w, types[i], *row[i]);
    } else {
      w.u8(kRowToken);
      for (size_t i = 0; i < row.size(); ++i) Value(w, types[i], *row[i]);
    }
  }
  (void)NullValue;
}

// ---- reading ----

class Reader {
 public:
  // Keeps a pointer into data and copies nothing, so the string must outlive the Reader; a
  // temporary would leave it dangling.
  Reader(const std::string& data, size_t pos = 0)
      : p_(reinterpret_cast<const uint8_t*>(data.data())), n_(data.size()), i_(pos) {}
  size_t pos() const { return i_; }
  size_t left() const { return n_ - i_; }
  void need(size_t k) const {
    // The exception reaches Serve, which closes the connection, so a short request is not answered
    // with made-up values.
    if (i_ + k > n_) Bad("request shorter than its contents");
  }
  uint32_t u8() {
    need(1);
    return p_[i_++];
  }
  uint32_t u16() {
    need(2);
    uint32_t v = static_cast<uint32_t>(p_[i_] | (p_[i_ + 1] << 8));
    i_ += 2;
    return v;
  }
  uint32_t u32() {
    // The low half is read in a statement of its own because the operands of | have no fixed order
    // of evaluation; two reads in one expression could swap the halves.
    uint32_t lo = u16();
    return lo | (u16() << 16);
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
  }
  uint64_t le(int bytes) {
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint64_t>(u8()) << (8 * k);
    return v;
  }
  const uint8_t* take(size_t k) {
    need(k);
    const uint8_t* q = p_ + i_;
    i_ += k;
    return q;
  }
  // Takes a count of UTF-16 units, which is how the protocol gives the length of names and texts,
  // and returns UTF-8.
  std::string ucs2(size_t chars) {
    const uint8_t* q = take(chars * 2);
    return Utf16LeToUtf8(q, chars * 2);
  }
  void seek(size_t pos) { i_ = pos; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_;
};

// ALL_HEADERS: the transaction descriptor, when present.
uint64_t AllHeaders(Reader& r) {
  // The total includes its own four bytes, and each header's length includes the header's length
  // field; both are therefore measured from the position before the read.
  const size_t start = r.pos();
  const uint32_t total = r.u32();
  uint64_t descriptor = 0;
  while (r.pos() < start + total) {
    const size_t hs = r.pos();
    const uint32_t len = r.u32();
    const uint32_t type = r.u16();
    // The descriptor is followed by more data in the same header. The seek below steps over that,
    // as it does over headers of other types.
    if (type == 2) descriptor = r.u64();
    r.seek(hs + len);
  }
  r.seek(start + total);
  return descriptor;
}

std::string FormatDouble(double d) {
  char buf[64];
  // Without a precision std::to_chars writes the shortest text that reads back as the same double,
  // so 0.1 is "0.1". A real is widened to double first and shows its true value: 0.1 arrives as
  // "0.10000000149011612".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, p);
}

std::string Pad(int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

std::string DateText(int64_t daysSince0001) {
  int y, m, d;
  // The count on the wire starts at 0 for 0001-01-01; adding the negative epoch moves it to the
  // 1970 base that CivilFromDays expects.
  CivilFromDays(daysSince0001 + kEpoch0001, y, m, d);
  return Pad(y, 4) + "-" + Pad(m, 2) + "-" + Pad(d, 2);
}

std::string TimeText(int64_t units, int scale) {
  // Splits units of 10^-scale s into whole seconds and a fraction: 45000123 at scale 3 is 45000 s
  // and 123, which gives "12:30:00.123".
  int64_t per = 1;
  for (int k = 0; k < scale; ++k) per *= 10;
  const int64_t secs = units / per;
  std::string s = Pad(secs / 3600, 2) + ":" + Pad(secs / 60 % 60, 2) + ":" + Pad(secs % 60, 2);
  if (scale > 0) s += "." + Pad(units % per, scale);
  return s;
}

std::string DecimalText(unsigned __int128 mag, bool negative, int scale) {
  std::string digits;
  // Runs at least once, so that a magnitude of zero gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag > 0);
  if (scale > 0) {
    // Puts enough zeros in front to leave one digit before the point: magnitude 5 at scale 2
    // becomes "005" and then "0.05".
    if (static_cast<int>(digits.size()) <= scale)
      digits.insert(0, static_cast<size_t>(scale) - digits.size() + 1, '0');
    digits.insert(digits.size() - static_cast<size_t>(scale), ".");
  }
  return negative ? "-" + digits : digits;
}

// One RPC parameter: its TYPE_INFO and value, as a declaration and a text.
TdsServer::Param ReadParam(Reader& r) {
  // Parameters follow each other without a total length, so each branch must consume exactly the
  // bytes of its type or the next one is misread. A branch that leaves early on a NULL leaves
  // value unset, which keeps NULL apart from an empty text.
  TdsServer::Param p;
  p.name = r.ucs2(r.u8());
  r.u8();  // status flags
  const uint32_t type = r.u8();
  auto fixedInt = [&](int bytes, const char* decl) {
    p.type = decl;
    int64_t v = static_cast<int64_t>(r.le(bytes));
    // Shifting up and back down copies the sign bit into the upper bytes: FE FF read as two bytes
    // is 65534 and becomes -2. tinyint has no sign, so its value is cast back to an unsigned byte
    // below.
    if (bytes < 8)
      v = static_cast<int64_t>(static_cast<uint64_t>(v) << (64 - 8 * bytes)) >> (64 - 8 * bytes);
    p.value = bytes == 1 ? std::to_string(static_cast<uint8_t>(v)) : std::to_string(v);
  };
  switch (type) {
    case kInt1:
      fixedInt(1, "tinyint");
      break;
    case kInt2:
      fixedInt(2, "smallint");
      break;
    case kInt4:
      fixedInt(4, "int");
      break;
    case kInt8:
      fixedInt(8, "bigint");
      break;
    case kBit:
      p.type = "bit";
      p.value = std::to_string(r.u8());
      break;
    case kIntN: {
      // The first byte is the declared size and names the type; the second is the size of this
      // value, where 0 stands for NULL. A NULL int thus arrives as 4 and then 0 and still shows as
      // "int".
      const uint32_t max = r.u8();
      p.type = max == 8 ? "bigint" : max == 4 ? "int" : max == 2 ? "smallint" : "tinyint";
      const uint32_t len = r.u8();
      if (len == 0) break;
      int64_t v = static_cast<int64_t>(r.le(static_cast<int>(len)));
      // One-byte values are left out because tinyint is unsigned: FF has to stay 255.
      if (len < 8 && len > 1)
        v = static_cast<int64_t>(static_cast<uint64_t>(v) << (64 - 8 * len)) >> (64 - 8 * len);
      p.value = std::to_string(v);
      break;
    }
    case kBitN: {
      r.u8();
      p.type = "bit";
      if (r.u8() == 0) break;
      p.value = std::to_string(r.u8());
      break;
    }
    case kFlt8:
    case kFltN: {
      // The fixed type has neither the declared size nor the value's length on the wire, so
      // reading them would eat into the number.
      const uint32_t max = type == kFlt8 ? 8 : r.u8();
      p.type = max == 8 ? "float" : "real";
      const uint32_t len = type == kFlt8 ? 8 : r.u8();
      if (len == 8) {
        uint64_t bits = r.u64();
        double d;
        std::memcpy(&d, &bits, 8);
        p.value = FormatDouble(d);
      } else if (len == 4) {
        uint32_t bits = r.u32();
        float f;
        std::memcpy(&f, &bits, 4);
        p.value = FormatDouble(f);
      }
      break;
    }
    case kMoneyN: {
      const uint32_t max = r.u8();
      p.type = max == 8 ? "money" : "smallmoney";
      const uint32_t len = r.u8();
      int64_t units = 0;
      if (len == 8) {
        // The high half comes first, as Value writes it, and is read in its own statement to fix
        // the order of the two reads.
        const uint64_t hi = r.u32();
        units = static_cast<int64_t>(hi << 32 | r.u32());
      } else if (len == 4) {
        units = static_cast<int32_t>(r.u32());
      } else {
        break;
      }
      const bool neg = units < 0;
      p.value = DecimalText(static_cast<unsigned __int128>(neg ? -units : units), neg, 4);
      break;
    }
    case kDecimalN:
    case kNumericN: {
      // The storage size is read only to get past it; the length that counts comes with the value.
      r.u8();
      const uint32_t precision = r.u8(), scale = r.u8();
      p.type = std::string(type == kDecimalN ? "decimal(" : "numeric(") +
               std::to_string(precision) + "," + std::to_string(scale) + ")";
      const uint32_t len = r.u8();
      if (len == 0) break;
      const bool neg = r.u8() == 0;
      unsigned __int128 mag = 0;
      // len includes the sign byte, so len - 1 bytes of magnitude remain, lowest first.
      for (uint32_t k = 0; k + 1 < len; ++k)
        mag |= static_cast<unsigned __int128>(r.u8()) << (8 * k);
      p.value = DecimalText(mag, neg, static_cast<int>(scale));
      break;
    }
    case kDateTime:
    case kDateTimN:
    case kDateTim4: {
      const uint32_t max = type == kDateTime ? 8 : type == kDateTim4 ? 4 : r.u8();
      p.type = max == 8 ? "datetime" : "smalldatetime";
      const uint32_t len = type == kDateTimN ? r.u8() : max;
      if (len == 8) {
        const int32_t days = static_cast<int32_t>(r.u32());
        const uint32_t ticks = r.u32();
        // Turns ticks of 1/300 s into the milliseconds SQL Server shows: 1, 2 and 3 ticks give 3,
        // 7 and 10 ms.
        const int64_t ms = (static_cast<int64_t>(ticks) * 10 + 1) / 3;
        p.value = DateText(days + kEpoch1900 - kEpoch0001) + " " + TimeText(ms, 3);
      } else if (len == 4) {
        const uint32_t days = r.u16(), minutes = r.u16();
        p.value = DateText(days + kEpoch1900 - kEpoch0001) + " " + TimeText(minutes * 60, 0);
      }
      break;
    }
    case kDateN: {
      p.type = "date";
      if (r.u8() == 0) break;
      p.value = DateText(static_cast<int64_t>(r.le(3)));
      break;
    }
    case kTimeN:
    case kDateTime2N:
    case kDateTimeOffsetN: {
      const int scale = static_cast<int>(r.u8());
      p.type = std::string(type == kTimeN        ? "time("
                           : type == kDateTime2N ? "datetime2("
                                                 : "datetimeoffset(") +
               std::to_string(scale) + ")";
      const uint32_t len = r.u8();
      if (len == 0) break;
      // The size of the time part is not sent on its own but follows from the scale. The date,
      // where the type has one, comes after it.
      const int tb = TimeBytes(scale);
      const int64_t units = static_cast<int64_t>(r.le(tb));
      if (type == kTimeN) {
        p.value = TimeText(units, scale);
      } else {
        p.value = DateText(static_cast<int64_t>(r.le(3))) + " " + TimeText(units, scale);
        // The offset from UTC must be consumed to reach the next parameter, but it is left out of
        // the recorded text.
        if (type == kDateTimeOffsetN) r.u16();
      }
      break;
    }
    case kGuid: {
      r.u8();
      p.type = "uniqueidentifier";
      if (r.u8() == 0) break;
      const uint8_t* b = r.take(16);
      static const char* hex = "0123456789ABCDEF";
      // The first three groups arrive with their bytes reversed. This order restores the usual
      // written form, and the dashes go before bytes 4, 6, 8 and 10.
      const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      std::string s;
      for (int k = 0; k < 16; ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) s += '-';
        s += hex[b[order[k]] >> 4];
        s += hex[b[order[k]] & 15];
      }
      p.value = s;
      break;
    }
    case kBigVarChar:
    case kBigChar:
    case kNVarChar:
    case kNChar:
    case kBigVarBinary:
    case kBigBinary: {
      const uint32_t max = r.u16();
      const bool chars = type != kBigVarBinary && type != kBigBinary;
      // Character types have a five-byte collation between the length and the value; binary types
      // have none.
      if (chars) r.take(5);
      const bool unicode = type == kNVarChar || type == kNChar;
      std::string base = type == kBigVarChar     ? "varchar"
                         : type == kBigChar      ? "char"
                         : type == kNVarChar     ? "nvarchar"
                         : type == kNChar        ? "nchar"
                         : type == kBigVarBinary ? "varbinary"
                                                 : "binary";
      p.type = base + "(" +
               (max == 0xFFFF ? std::string("max") : std::to_string(unicode ? max / 2 : max)) + ")";
      std::string data;
      if (max == 0xFFFF) {
        const uint64_t total = r.u64();
        // All bits set means NULL. Otherwise the total is not relied on: the chunks are joined
        // until one of length 0, which must be consumed too.
        if (total == ~0ULL) break;
        for (;;) {
          const uint32_t chunk = r.u32();
          if (chunk == 0) break;
          data.append(reinterpret_cast<const char*>(r.take(chunk)), chunk);
        }
      } else {
        const uint32_t len = r.u16();
        // 0xFFFF is NULL, while a length of 0 is an empty text and does set the value.
        if (len == 0xFFFF) break;
        data.assign(reinterpret_cast<const char*>(r.take(len)), len);
      }
      const auto* b = reinterpret_cast<const uint8_t*>(data.data());
      if (unicode)
        p.value = Utf16LeToUtf8(b, data.size());
      else if (chars)
        p.value = Cp1252ToUtf8(b, data.size());
      else {
        std::string hex = "0x";
        for (const char byte : data) {
          const auto c = static_cast<uint8_t>(byte);
          hex += "0123456789ABCDEF"[c >> 4];
          hex += "0123456789ABCDEF"[c & 15];
        }
        p.value = hex;
      }
      break;
    }
    case kNText:
    case kText: {
      r.u32();  // max length
      r.take(5);
      p.type = type == kNText ? "ntext" : "text";
      const int32_t len = static_cast<int32_t>(r.u32());
      if (len < 0) break;
      const uint8_t* b = r.take(static_cast<size_t>(len));
      p.value = type == kNText ? Utf16LeToUtf8(b, static_cast<size_t>(len))
                               : Cp1252ToUtf8(b, static_cast<size_t>(len));
      break;
    }
    default:
      // The length of an unknown type cannot be told, so neither it nor the parameters behind it
      // can be skipped; the request is given up.
      Bad("parameter type " + std::to_string(type) + " not understood");
  }
  return p;
}

// Drivers may call the system procedures by number instead of by name. Statement compares these
// names to find the SQL text, so their spelling matters; other numbers stay visible in the
// transcript as "proc#" and the number.
std::string ProcedureName(uint32_t id) {
  switch (id) {
    case 1:
      return "sp_cursor";
    case 2:
      return "sp_cursoropen";
    case 3:
      return "sp_cursorprepare";
    case 4:
      return "sp_cursorexecute";
    case 5:
      return "sp_cursorprepexec";
    case 6:
      return "sp_cursorunprepare";
    case 7:
      return "sp_cursorfetch";
    case 8:
      return "sp_cursoroption";
    case 9:
      return "sp_cursorclose";
    case 10:
      return "sp_executesql";
    case 11:
      return "sp_prepare";
    case 12:
      return "sp_execute";
    case 13:
      return "sp_prepexec";
    case 14:
      return "sp_prepexecrpc";
    case 15:
      return "sp_unprepare";
    default:
      return "proc#" + std::to_string(id);
  }
}

std::string KindName(TdsServer::Kind k) {
  switch (k) {
    case TdsServer::Kind::Login:
      return "LOGIN";
    case TdsServer::Kind::Batch:
      return "BATCH";
    case TdsServer::Kind::Rpc:
      return "RPC";
    case TdsServer::Kind::Begin:
      return "TM_BEGIN_XACT";
    case TdsServer::Kind::Commit:
      return "TM_COMMIT_XACT";
    case TdsServer::Kind::Rollback:
      return "TM_ROLLBACK_XACT";
    default:
      return "ATTENTION";
  }
}

}  // namespace

// ---- Answer ----

TdsServer::Answer TdsServer::Answer::Rows(std::vector<Column> columns, std::vector<Row> rows) {
  Answer a;
  a.results.push_back({std::move(columns), std::move(rows)});
  return a;
}

TdsServer::Answer TdsServer::Answer::Count(int64_t n) {
  Answer a;
  // No result set is added, and that is what makes Statement send this number as the count of
  // affected rows.
  a.rowCount = n;
  return a;
}

TdsServer::Answer TdsServer::Answer::Fail(std::string message, int number, int severity,
                                          int state) {
  Answer a;
  a.error = Error{number, severity, state, std::move(message)};
  return a;
}

// Appends a further result set and returns the same answer, so calls can be chained. Sets go out
// in the order added, and an error in the answer comes after them.
TdsServer::Answer& TdsServer::Answer::then(std::vector<Column> columns, std::vector<Row> rows) {
  results.push_back({std::move(columns), std::move(rows)});
  return *this;
}

// ---- the server ----

class TdsServer::Impl {
 public:
  Impl() : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
    port_ = acceptor_.local_endpoint().port();
    // Started in the body, when all members exist, because the loop uses the mutex, the lists and
    // the stop flag, some of which are declared after the thread.
    thread_ = std::thread([this] { AcceptLoop(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex that AcceptLoop takes before it adds a worker. From here on neither a
      // socket nor a worker is added, so the sockets shut down below are all there are.
      stopping_ = true;
      boost::system::error_code ec;
      // Shutting a socket down wakes the worker blocked reading it; the sockets are closed
      // when the list goes, after the workers.
      for (auto& s : sockets_) s->shutdown(tcp::socket::shutdown_both, ec);
    }
    {
      // A blocking accept is woken by one more connection; the loop sees `stopping_`.
      boost::system::error_code ec;
      tcp::socket wake(ioc_);
      wake.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_), ec);
      if (thread_.joinable()) thread_.join();
    }
    std::list<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      // The list is taken out under the lock but joined without it: a worker takes the same mutex
      // as it ends, and joining while holding it would deadlock.
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
  }

  uint16_t port_ = 0;
  // Guards the script, the login, the request log and the counters below, and also the stop flag,
  // the sockets and the workers. It is not recursive, so no method that locks it may be called
  // while it is held. port_ is set in the constructor alone and needs no lock.
  mutable std::mutex mutex_;
  // Signalled when a request is recorded and when a connection ends, the two events waitFor and
  // waitClosed wait for.
  mutable std::condition_variable changed_;
  std::string user_, password_;
  bool checkLogin_ = false;
  // Used up one by one, in the order they were added among those that match; they come before
  // standing_, where the latest match wins, and default_.
  std::deque<std::pair<std::string, Answer>> once_;
  std::vector<std::pair<std::string, Answer>> standing_;
  Answer default_ = Answer::Count(1);
  std::vector<Request> requests_;
  // Counts accepted logins and also numbers them, so the first session is 1. A refused login is
  // recorded with session 0.
  int sessions_ = 0;
  int closed_ = 0;
  // Raised before use, so the first descriptor is 0x1001. It must not yield 0, which stands for
  // "no transaction".
  uint64_t nextTransaction_ = 0x1000;

  static Request Simple(Kind kind, int session) {
    Request r;
    r.kind = kind;
    r.session = session;
    return r;
  }

  void Record(Request r) {
    // Stamped before the lock is taken, so that waiting for the mutex does not count into the
    // time. Handlers record a request before they answer it: a test whose call has returned will
    // find it in the log.
    r.arrived = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
    changed_.notify_all();
  }

  // A pattern may match anywhere in the text, in any case. With standing answers for "select" and
  // then "from x", "SELECT 1 FROM X" gets the second, as the later one. A once answer that matches
  // goes before both and is removed.
  Answer Pick(const std::string& text) {
    std::lock_guard lock(mutex_);
    auto hit = [&](const std::string& pattern) {
      return std::regex_search(text,
                               std::regex(pattern, std::regex::ECMAScript | std::regex::icase));
    };
    for (auto it = once_.begin(); it != once_.end(); ++it) {
      if (hit(it->first)) {
        Answer a = std::move(it->second);
        once_.erase(it);
        return a;
      }
    }
    for (auto it = standing_.rbegin(); it != standing_.rend(); ++it)
      if (hit(it->first)) return it->second;
    return default_;
  }

 private:
  void AcceptLoop() {
    for (;;) {
      auto socket = std::make_shared<tcp::socket>(ioc_);
      boost::system::error_code ec;
      acceptor_.accept(*socket, ec);
      std::lock_guard lock(mutex_);
      // Checked under the mutex, so a connection is either added before the destructor shuts the
      // sockets down or not served at all. The destructor's own wake-up connection ends here.
      if (stopping_ || ec) return;
      socket->set_option(tcp::no_delay(true), ec);
      sockets_.push_back(socket);
      workers_.emplace_back([this, socket] { Serve(socket); });
    }
  }

  struct Packet {
    uint8_t type = 0;
    std::string body;
  };

  // One whole message (packets up to end-of-message); false when the peer closed.
  static bool ReadMessage(tcp::socket& s, Packet& out) {
    out.body.clear();
    for (;;) {
      uint8_t header[8];
      boost::system::error_code ec;
      net::read(s, net::buffer(header), ec);
      if (ec) return false;
      // The length is big-endian, unlike the contents, and includes the 8-byte header; anything
      // less cannot be a packet.
      const size_t len = static_cast<size_t>(header[2] << 8 | header[3]);
      if (len < 8) return false;
      std::string body(len - 8, '\0');
      if (!body.empty()) net::read(s, net::buffer(body), ec);
      if (ec) return false;
      out.type = header[0];
      out.body += body;
      // The lowest status bit marks the last packet of the message. Until then the bodies are
      // joined, so a value may be split between packets.
      if (header[1] & 0x01) return true;
    }
  }

  // Sends `payload` as reply packets; with `complete` false the last packet is not marked as the
  // end of the message (the answer stops short, as a dropped connection leaves it).
  static void Send(tcp::socket& s, const std::string& payload, bool complete = true) {
    size_t off = 0;
    uint8_t id = 1;
    // The body runs once even for an empty payload, so the driver still gets a packet. 10000 bytes
    // go out as 4088, 4088 and 1824.
    do {
      const size_t n = std::min(kPacketSize - 8, payload.size() - off);
      const bool last = off + n == payload.size();
      Writer w;
      w.u8(kReply);
      w.u8(last && complete ? 1 : 0);
      w.u16be(static_cast<uint32_t>(n + 8));
      w.u16be(0x34);  // spid
      w.u8(id++);
      w.u8(0);
      w.raw(std::string_view(payload).substr(off, n));
      boost::system::error_code ec;
      net::write(s, net::buffer(w.bytes), ec);
      if (ec) return;
      off += n;
    } while (off < payload.size());
  }

  // What a session keeps between requests.
  struct SessionState {
    int id = 0;
    // Descriptor of the open transaction, 0 when there is none.
    uint64_t transaction = 0;
    std::string identityInsert;
    std::string dateFormat;
  };

  void Serve(std::shared_ptr<tcp::socket> socket) {
    tcp::socket& s = *socket;
    SessionState state;
    int& session = state.id;
    uint64_t& transaction = state.transaction;
    try {
      Packet p;
      while (ReadMessage(s, p)) {
        if (p.type == kPrelogin) {
          Send(s, PreloginReply());
        } else if (p.type == kLogin7) {
          if (!Login(s, p.body, session)) break;
        } else if (p.type == kAttention) {
          // A cancel that arrives when no delayed answer is pending, for instance just after the
          // answer went out. The driver still waits for the acknowledgement, so it must be sent.
          Record(Simple(Kind::Attention, session));
          Writer w;
          Done(w, kDone, kDoneAttn, 0);
          Send(s, w.bytes);
        } else if (p.type == kTransaction) {
          Transaction(s, p.body, session, transaction);
        } else if (p.type == kSqlBatch || p.type == kRpc) {
          if (!Statement(s, p, state)) break;
        } else {
          Bad("packet type " + std::to_string(p.type) + " not understood");
        }
      }
    } catch (const std::exception& e) {
      // A request the server cannot read: the connection goes, as a real server would drop it.
      std::fprintf(stderr, "TdsServer: %s\n", e.what());
    }
    boost::system::error_code ec;
    // Only shut down here: the list keeps its share of the socket until the server goes, so the
    // destructor can still use it.
    s.shutdown(tcp::socket::shutdown_both, ec);
    std::lock_guard lock(mutex_);
    // Counts every connection that ends, even one refused at login, so this number can be higher
    // than that of the sessions.
    ++closed_;
    changed_.notify_all();
  }

  static std::string PreloginReply() {
    // VERSION, ENCRYPTION (not supported), INSTOPT, THREADID, MARS (off), terminator.
    const uint8_t tokens[] = {0, 1, 2, 3, 4};
    const size_t sizes[] = {6, 1, 1, 4, 1};
    Writer head, data;
    // Offsets count from the start of the message: five entries of 5 bytes and the end mark make
    // 26. The data then lies at 26, 32, 33, 34 and 38, so the writes to data below must keep the
    // order and the widths in sizes.
    size_t offset = 5 * 5 + 1;
    for (size_t i = 0; i < 5; ++i) {
      head.u8(tokens[i]);
      head.u16be(static_cast<uint32_t>(offset));
      head.u16be(static_cast<uint32_t>(sizes[i]));
      offset += sizes[i];
    }
    head.u8(0xFF);
    data.u8(16);  // 16.0.4095
    data.u8(0);
    data.u16be(4095);
    data.u16(0);
    data.u8(2);  // ENCRYPT_NOT_SUP
    data.u8(0);
    data.u32(0);
    data.u8(0);
    return head.bytes + data.bytes;
  }

  bool Login(tcp::socket& s, const std::string& body, int& session) {
    Reader r(body);
    r.u32();  // length
    const uint32_t version = r.u32();
    auto field = [&](size_t at, bool password = false) {
      // The fixed part of the login holds pairs of offset and length at set places: 40 for the
      // user, 44 for the password, 68 for the database. The offset counts from the start of the
      // body, the length in UTF-16 units.
      Reader f(body, at);
      const uint32_t off = f.u16(), chars = f.u16();
      if (chars == 0) return std::string();
      Reader v(body, off);
      std::string bytes(reinterpret_cast<const char*>(v.take(chars * 2)), chars * 2);
      if (password)
        for (char& c : bytes) {
          uint8_t b = static_cast<uint8_t>(c);
          b ^= 0xA5;  // sent with its nibbles swapped, then XOR 0xA5
          // The XOR has to be undone before the swap. "a" (0x61) arrives as B3, the XOR gives 16
          // and the swap 61.
          b = static_cast<uint8_t>((b & 0x0F) << 4 | b >> 4);
          c = static_cast<char>(b);
        }
      return Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    const std::string user = field(40), password = field(44, true), database = field(68);
    bool accepted;
    {
      std::lock_guard lock(mutex_);
      // Until the test calls login(), any user and password are let in. After that both must match
      // exactly, including case.
      accepted = !checkLogin_ || (user == user_ && password == password_);
      if (accepted) session = ++sessions_;
    }
    Request req = Simple(Kind::Login, session);
    req.text = user;
    req.database = database;
    Record(req);
    Writer w;
    if (!accepted) {
      ErrorToken(w, Error{18456, 14, 1, "Login failed for user '" + user + "'."});
      Done(w, kDone, kDoneError, 0, 0);
      Send(s, w.bytes);
      return false;
    }
    auto env = [&](uint8_t type, const std::string& now, const std::string& before) {
      Writer b;
      b.u8(type);
      b.bvarchar(now);
      b.bvarchar(before);
      w.token(kEnvChange, b.bytes);
    };
    // Reports the database asked for, without checking that it exists; a login that names none
    // lands in master.
    env(1, database.empty() ? "master" : database, "master");
    {
      Writer b;
      b.u8(7);
      b.u8(5);
      b.raw(kCollation, 5);
      b.u8(0);
      w.token(kEnvChange, b.bytes);
    }
    env(2, "us_english", "");
    {
      Writer b;
      b.u8(1);  // T-SQL
      // Returns the protocol version the driver asked for, high byte first, so the driver goes on
      // with its own choice.
      b.u8(version >> 24);
      b.u8(version >> 16);
      b.u8(version >> 8);
      b.u8(version);
      b.bvarchar("Microsoft SQL Server");
      b.u8(16);
      b.u8(0);
      b.u8(0x0F);
      b.u8(0xFF);
      w.token(kLoginAck, b.bytes);
    }
    env(4, std::to_string(kPacketSize), std::to_string(kPacketSize));
    Done(w, kDone, 0, 0, 0);
    Send(s, w.bytes);
    return true;
  }

  void Transaction(tcp::socket& s, const std::string& body, int session, uint64_t& transaction) {
    Reader r(body);
    Request req;
    req.session = session;
    req.transaction = AllHeaders(r);
    const uint32_t type = r.u16();
    Writer w;
    auto envTran = [&](uint8_t kind, uint64_t now, uint64_t before) {
      Writer b;
      b.u8(kind);
      // A descriptor is sent as eight bytes with their length before them, or as a bare length of
      // 0 when there is none. Begin has only the new one, commit and rollback only the old one.
      if (now) {
        b.u8(8);
        b.u64(now);
      } else {
        b.u8(0);
      }
      if (before) {
        b.u8(8);
        b.u64(before);
      } else {
        b.u8(0);
      }
      w.token(kEnvChange, b.bytes);
    };
    auto fresh = [&] {
      std::lock_guard lock(mutex_);
      return ++nextTransaction_;
    };
    if (type == 5) {
      req.kind = Kind::Begin;
      transaction = fresh();
      envTran(8, transaction, 0);
    } else if (type == 7 || type == 8) {
      req.kind = type == 7 ? Kind::Commit : Kind::Rollback;
      // The name is not used but has to be read, because the flags that ask for a following
      // transaction stand behind it.
      r.ucs2(r.u8());  // transaction name
      req.beginAnother = r.left() > 0 && (r.u8() & 1);
      // The end must be announced with the old descriptor before it is cleared. If another
      // transaction is asked for, its begin follows in the same answer under a new descriptor.
      envTran(type == 7 ? 9 : 10, 0, transaction);
      transaction = 0;
      if (req.beginAnother) {
        transaction = fresh();
        envTran(8, transaction, 0);
      }
    } else {
      Bad("transaction request " + std::to_string(type) + " not understood");
    }
    Record(req);
    Done(w, kDone, 0, 0, 0);
    Send(s, w.bytes);
  }

  // False when the answer dropped the connection.
  bool Statement(tcp::socket& s, const Packet& p, SessionState& state) {
    const int session = state.id;
    Reader r(p.body);
    Request req;
    req.session = session;
    // These are the options in force before this statement; what it sets itself appears from the
    // next request on.
    req.identityInsert = state.identityInsert;
    req.dateFormat = state.dateFormat;
    req.transaction = AllHeaders(r);
    if (p.type == kSqlBatch) {
      req.kind = Kind::Batch;
      req.text = r.ucs2(r.left() / 2);
    } else {
      req.kind = Kind::Rpc;
      const uint32_t nameLen = r.u16();
      // 0xFFFF in place of a name length means that a procedure number follows.
      req.procedure = nameLen == 0xFFFF ? ProcedureName(r.u16()) : r.ucs2(nameLen);
      r.u16();  // option flags
      std::vector<Param> params;
      while (r.left() > 0) {
        // A batch flag would start another RPC: one per request is all the driver sends here.
        if (r.left() >= 1) {
          // A second Reader looks at the next byte without moving the first. A parameter begins
          // with the length of its name, so that byte has to be still unread when ReadParam
          // starts.
          Reader peek(p.body, r.pos());
          const uint32_t b = peek.u8();
          if (b == 0x80 || b == 0xFF) break;
        }
        params.push_back(ReadParam(r));
      }
      size_t first = 0;
      if (req.procedure == "sp_executesql" || req.procedure == "sp_prepexec") {
        if (params.size() > 0 && params[0].value) req.text = *params[0].value;
        if (params.size() > 1 && params[1].value) req.definitions = *params[1].value;
        first = 2;
      } else if (req.procedure == "sp_prepare") {
        // handle (output), declarations, statement, options
        if (params.size() > 1 && params[1].value) req.definitions = *params[1].value;
        if (params.size() > 2 && params[2].value) req.text = *params[2].value;
        first = params.size();
      } else {
        // Other procedures have no SQL text to match, so their name takes its place and an answer
        // can be set for it by that name.
        req.text = req.procedure;
      }
      // The statement and its declarations are kept out of params, which holds the bound values.
      // The minimum guards against a call with fewer parameters than that.
      req.params.assign(params.begin() + static_cast<long>(std::min(first, params.size())),
                        params.end());
    }
    Record(req);
    const bool rpc = p.type == kRpc;
    Answer a = Pick(req.text);

    if (a.delay.count() > 0) {
      // Waits out the delay unless the driver cancels meanwhile (its attention arrives).
      const auto until = std::chrono::steady_clock::now() + a.delay;
      // Looks for incoming bytes every 5 ms without reading them, so a cancel ends the wait early.
      while (std::chrono::steady_clock::now() < until) {
        boost::system::error_code ec;
        if (s.available(ec) > 0 || ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      boost::system::error_code ec;
      if (s.available(ec) > 0) {
        Packet next;
        if (!ReadMessage(s, next)) return false;
        if (next.type == kAttention) {
          Record(Simple(Kind::Attention, session));
          Writer w;
          Done(w, kDone, kDoneAttn, 0);
          Send(s, w.bytes);
          // The cancelled answer is not sent, but the session goes on: true keeps Serve reading.
          // An answer set with once has been used up all the same.
          return true;
        }
        Bad("a request arrived while another was running");
      }
    }

    Writer w;
    // Inside an RPC the single results end with their own token, and one kDoneProc closes the
    // whole call.
    const uint8_t doneToken = rpc ? kDoneInProc : kDone;
    for (size_t i = 0; i < a.results.size(); ++i) {
      ResultSetTokens(w, a.results[i]);
      // In an RPC something always follows, at least the return status. In a batch the flag is set
      // only if another result or an error comes; a wrong flag would leave the driver waiting or
      // make it stop too early.
      const bool more = rpc || i + 1 < a.results.size() || a.error;
      Done(w, doneToken, static_cast<uint16_t>(kDoneCount | (more ? kDoneMore : 0)),
           a.results[i].rows.size());
    }
    if (a.drop) {
      // Half of the answer goes out, then the connection: the driver is left mid-result.
      Send(s, w.bytes.substr(0, std::max<size_t>(w.bytes.size() / 2, 1)), false);
      return false;
    }
    if (a.error) {
      ErrorToken(w, *a.error);
      // In an RPC the error flag goes into the closing kDoneProc below, so an extra DONE would end
      // the answer too soon.
      if (!rpc) Done(w, kDone, kDoneError, 0);
    } else if (a.results.empty()) {
      Done(w, doneToken, static_cast<uint16_t>(kDoneCount | (rpc ? kDoneMore : 0)),
           static_cast<uint64_t>(a.rowCount));
    }
    if (!rpc && !a.error) {
      // SET options a batch changes stay with the session (inside an RPC they would not).
      static const std::regex identity(R"(set\s+identity_insert\s+(\S+)\s+(on|off)\b)",
                                       std::regex::ECMAScript | std::regex::icase);
      static const std::regex dateformat(R"(set\s+dateformat\s+(\w+))",
                                         std::regex::ECMAScript | std::regex::icase);
      for (std::sregex_iterator it(req.text.begin(), req.text.end(), identity), end; it != end;
           ++it) {
        // The pattern admits only "on" and "off", so the length tells them apart. OFF clears the
        // option only for the table that has it, with the name compared as written.
        const bool on = (*it)[2].str().size() == 2;
        if (on)
          state.identityInsert = (*it)[1].str();
        else if (state.identityInsert == (*it)[1].str())
          state.identityInsert.clear();
      }
      std::smatch m;
      if (std::regex_search(req.text, m, dateformat)) state.dateFormat = m[1].str();
    }
    if (rpc) {
      w.u8(kReturnStatus);
      // The procedure's return status: 0 for success, 1 when the answer holds an error. It goes
      // before the closing token.
      w.u32(a.error ? 1 : 0);
      Done(w, kDoneProc, a.error ? kDoneError : 0, 0, 0xE0);
    }
    Send(s, w.bytes);
    return true;
  }

  // Declared before the acceptor and the sockets, so it is destroyed after them; they refer to it
  // until they close.
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  bool stopping_ = false;
  std::list<std::shared_ptr<tcp::socket>> sockets_;
  std::list<std::thread> workers_;
};

TdsServer::TdsServer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because deleting through the unique_ptr needs its full
// type.
TdsServer::~TdsServer() = default;

uint16_t TdsServer::port() const { return impl_->port_; }
std::string TdsServer::server() const { return "127.0.0.1," + std::to_string(port()); }

// Turns the login check on for connections that log in from now on; sessions already open are not
// affected.
void TdsServer::login(std::string user, std::string password) {
  std::lock_guard lock(impl_->mutex_);
  impl_->checkLogin_ = true;
  impl_->user_ = std::move(user);
  impl_->password_ = std::move(password);
}

// Patterns are regular expressions matched without regard to case. A later call overrides an
// earlier one where both match, so a test can refine what its fixture set. Text to be taken
// literally should go through Literal.
void TdsServer::on(const std::string& pattern, Answer answer) {
  std::lock_guard lock(impl_->mutex_);
  impl_->standing_.emplace_back(pattern, std::move(answer));
}

void TdsServer::once(const std::string& pattern, Answer answer) {
  std::lock_guard lock(impl_->mutex_);
  impl_->once_.emplace_back(pattern, std::move(answer));
}

void TdsServer::setDefault(Answer answer) {
  std::lock_guard lock(impl_->mutex_);
  impl_->default_ = std::move(answer);
}

std::string TdsServer::Literal(const std::string& text) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  // Puts a backslash before each character with a meaning in a regular expression: "f(a.b)"
  // becomes "f\(a\.b\)".
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::vector<TdsServer::Request> TdsServer::requests() const {
  std::lock_guard lock(impl_->mutex_);
  // Returns a copy made under the lock, so the caller can go through it while the workers record
  // more.
  return impl_->requests_;
}

std::vector<TdsServer::Request> TdsServer::statements() const {
  std::vector<Request> out;
  // Takes the lock through requests() and must not hold it itself, since the mutex is not
  // recursive. matching() builds on this in the same way.
  for (auto& r : requests())
    if (r.kind == Kind::Batch || r.kind == Kind::Rpc) out.push_back(r);
  return out;
}

std::vector<TdsServer::Request> TdsServer::matching(const std::string& pattern) const {
  const std::regex re(pattern, std::regex::ECMAScript | std::regex::icase);
  std::vector<Request> out;
  for (auto& r : statements())
    if (std::regex_search(r.text, re)) out.push_back(r);
  return out;
}

size_t TdsServer::count(Kind kind) const {
  std::lock_guard lock(impl_->mutex_);
  return static_cast<size_t>(std::count_if(impl_->requests_.begin(), impl_->requests_.end(),
                                           [&](const Request& r) { return r.kind == kind; }));
}

void TdsServer::clearRequests() {
  std::lock_guard lock(impl_->mutex_);
  // Empties the log only. The session and closed counters, the open transactions and the scripted
  // answers stay as they are.
  impl_->requests_.clear();
}

bool TdsServer::waitFor(const std::function<bool(const std::vector<Request>&)>& done,
                        std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex_);
  // done runs with the mutex held and must look only at the vector it is given; calling requests()
  // or count() from it would deadlock. It is tried at once and after each signal, and the result
  // is false if the bound passes first.
  return impl_->changed_.wait_for(lock, bound, [&] { return done(impl_->requests_); });
}

int TdsServer::sessions() const {
  std::lock_guard lock(impl_->mutex_);
  return impl_->sessions_;
}

int TdsServer::closedSessions() const {
  std::lock_guard lock(impl_->mutex_);
  return impl_->closed_;
}

bool TdsServer::waitClosed(int n, std::chrono::milliseconds bound) const {
  std::unique_lock lock(impl_->mutex_);
  // n is a total since the server started, not a number of further closings, so a test that reuses
  // the server has to add what closedSessions() already gives.
  return impl_->changed_.wait_for(lock, bound, [&] { return impl_->closed_ >= n; });
}

std::string TdsServer::Describe(const Request& r) {
  std::string out = "[" + std::to_string(r.session) + "] " + KindName(r.kind);
  // A login is returned early, in a form of its own: its text is the user name, not SQL. The
  // password is not part of the record.
  if (r.kind == Kind::Login) return out + " user=" + r.text + " database=" + r.database;
  if (r.kind == Kind::Rpc) out += " " + r.procedure;
  if (!r.definitions.empty()) out += " [" + r.definitions + "]";
  if (!r.text.empty() && r.kind != Kind::Login) out += " \"" + r.text + "\"";
  // Values longer than 60 bytes are shown by their first 20 bytes and their size, which keeps the
  // transcript readable; a NULL appears without quotes, unlike the text 'NULL'.
  for (const auto& p : r.params)
    out += " " + (p.name.empty() ? std::string("?") : p.name) + " " + p.type + "=" +
           (!p.value               ? std::string("NULL")
            : p.value->size() > 60 ? "'" + p.value->substr(0, 20) + "...' (" +
                                         std::to_string(p.value->size()) + " bytes)"
                                   : "'" + *p.value + "'");
  if (r.beginAnother) out += " (and begin)";
  if (r.transaction) out += " {xact " + std::to_string(r.transaction) + "}";
  return out;
}

std::string TdsServer::transcript() const {
  std::string out;
  for (const auto& r : requests()) out += Describe(r) + "\n";
  return out;
}
