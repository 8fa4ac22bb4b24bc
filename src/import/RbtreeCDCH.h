#pragma once

#include "import/RbtreeCD.h"

// Trainer code changes, keyed by the five bytes of the old code.
class TRbtreeCDCH : public TRbtreeCD
{
public:
    int Compare(const char* a, const char* b) const override;
    std::string ClassName() const override { return "TRbtreeCDCH"; }

protected:
    std::span<const std::size_t> CodePositions(std::string_view kind) const override;
};
