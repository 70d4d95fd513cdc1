#pragma once
// Named parameters in statement texts: a colon followed by a name, outside quoted literals,
// bracketed identifiers and comments, marks a parameter. The backends bind by position, so the
// text is rewritten with "?" markers and the names are listed in marker order.
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"

namespace velmora::database {
struct PositionalSql {
  std::string text;                // the statement with "?" markers
  std::vector<std::string> names;  // one per marker, in order
};

// "::" is left as it is (a T-SQL scope operator), and so is a colon not followed by a letter,
// digit or underscore (time literals live inside quotes anyway).
PositionalSql ConverteParametros(std::string_view sql);

// The values for the markers of `positional`, in order. Throws DatabaseError when a name has
// no value in `params`.
std::vector<const ParamValue*> OrdenaParametros(const PositionalSql& positional,
                                                const Params& params);

}  // namespace velmora::database
