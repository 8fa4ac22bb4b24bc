#pragma once

#include "import/RbtreeCD.h"

// Owner code changes. Two entries are the same owner when their names are equal and
// either their old codes are equal or one of them is "000000" (an owner the service
// delivered without a code), so a runner whose owner code is "000000" finds its change
// by the owner's name alone. Only SE and SD records carry such owners.
class TRbtreeCDBN : public TRbtreeCD
{
public:
    TRbtreeCDBN();

    // Names first, so that a search by name alone meets every entry of that name.
    int Compare(const char* a, const char* b) const override;
    std::string ClassName() const override { return "TRbtreeCDBN"; }

    // The stored record for the code (six bytes) and the name (64 bytes), or the
    // sentinel's block.
    const char* FindByName(std::string_view code, std::string_view name);
    // SE only: an owner code "000000" (98) takes the new code of the change whose
    // name equals the runner's owner name (104-167); other codes are never touched.
    int ChangeRecord(std::string_view kind, char* record) override;

protected:
    std::size_t CodeWidth() const override { return 6; }

private:
    std::string FKey;
};
