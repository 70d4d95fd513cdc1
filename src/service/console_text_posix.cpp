#include "service/console_text.h"

namespace velmora::service {

// A terminal takes the UTF-8 as it is.
struct ConsoleText::Streams {};

ConsoleText::ConsoleText() = default;
ConsoleText::~ConsoleText() = default;

}  // namespace velmora::service
