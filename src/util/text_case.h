#pragma once
// Upper case of UTF-8 text for the letters the service's texts use: ASCII and the Latin-1
// letters (à..þ, except ÷). Every other byte is copied, so the length never changes.
#include <string>
#include <string_view>

std::string UpperLatin1(std::string_view text);
// Equality after UpperLatin1 of both sides.
bool SameTextLatin1(std::string_view a, std::string_view b);
