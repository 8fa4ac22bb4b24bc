#pragma once

#include <string>
#include <string_view>

// Takes UTF-8 typed into a field of digits only; true with digits set to it in ASCII digits,
// full-width digits (０ to ９, as an input method types them) taken as theirs. False, digits
// untouched, when anything else is in it.
bool TypedDigits(std::string_view utf8, std::string& digits);
