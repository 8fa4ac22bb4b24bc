/*
 * Turns what was typed into ASCII digits, one character at a time, in a string of its own that
 * reaches the caller only when the whole input has passed. Empty input passes and leaves digits
 * empty.
 */
#include "foundation/UnitTypedDigits.h"

bool TypedDigits(std::string_view utf8, std::string& digits)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= '0' && c <= '9') {
            out += static_cast<char>(c);
            continue;
        }
        // U+FF10 to U+FF19: EF BC 90 to EF BC 99.
        if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBC) {
            const unsigned char last = static_cast<unsigned char>(utf8[i + 2]);
            if (last >= 0x90 && last <= 0x99) {
                // EF BC 95 gives '0' + (0x95 - 0x90), that is '5'. The 2 added here and the loop's
                // own step take i past all three bytes.
                out += static_cast<char>('0' + (last - 0x90));
                i += 2;
                continue;
            }
        }
        return false;
    }
    digits = std::move(out);
    return true;
}
