#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Where a secret stands in clear in a text, or npos. A secret counts only where no ASCII
// letter or digit touches it: a value written out stands between separators, while the
// hex and base64 of hashes and sealed values, and the clock readings and serial numbers
// of the ledgers, hold any four digits now and then.
inline std::size_t FindSecret(std::string_view all, std::string_view secret)
{
    const auto word = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (std::size_t at = all.find(secret); at != std::string_view::npos; at = all.find(secret, at + 1)) {
        const std::size_t end = at + secret.size();
        if ((at == 0 || !word(all[at - 1])) && (end >= all.size() || !word(all[end]))) return at;
    }
    return std::string_view::npos;
}
