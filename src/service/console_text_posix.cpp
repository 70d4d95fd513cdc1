#include "service/console_text.h"

// A terminal takes the UTF-8 as it is.
struct ConsoleText::Streams {};

ConsoleText::ConsoleText() = default;
ConsoleText::~ConsoleText() = default;
