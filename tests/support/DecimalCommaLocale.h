#pragma once

#include <string>

// Switches the process to a locale whose decimal point is a comma (German) for its
// lifetime, as Qt does at start for such a user. The locale is compiled once into a
// folder below the temporary folder when the system has not installed it. Active()
// is false when no such locale can be had; the test then skips.
class TScopedDecimalCommaLocale
{
public:
    TScopedDecimalCommaLocale();
    ~TScopedDecimalCommaLocale();
    TScopedDecimalCommaLocale(const TScopedDecimalCommaLocale&) = delete;
    TScopedDecimalCommaLocale& operator=(const TScopedDecimalCommaLocale&) = delete;

    bool Active() const { return FActive; }

private:
    std::string FPrevious;
    bool FActive = false;
};
