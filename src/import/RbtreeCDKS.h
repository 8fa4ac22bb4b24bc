#pragma once

#include "import/RbtreeCD.h"

// Jockey code changes, keyed by the five bytes of the old code: a jockey code that a
// change maps to a new one is rewritten wherever it stands, whatever the record's date.
class TRbtreeCDKS : public TRbtreeCD
{
public:
    int Compare(const char* a, const char* b) const override;
    std::string ClassName() const override { return "TRbtreeCDKS"; }

protected:
    std::span<const std::size_t> CodePositions(std::string_view kind) const override;
};
