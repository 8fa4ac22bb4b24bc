#pragma once

#include <string>
#include <string_view>

class TReadStructure;

// The data file of records met one after another: worked out again only when a
// record's kind or the key bytes that name its file (TReadStructure::DataFileKey)
// differ from those of the record before, since records of one file come in runs.
// Built for one run over one program folder: Reset when the folder may have changed.
class TDataFileNames
{
public:
    explicit TDataFileNames(const TReadStructure* rs = nullptr) : FRS(rs) {}

    void Reset();
    // GetDataFileName(rec, selector); empty without a read structure.
    const std::string& Of(std::string_view rec, int selector);

private:
    struct TSlot
    {
        std::string Kind;
        std::string Key;
        std::string Path;
        bool Valid = false;
    };
    const TReadStructure* FRS;
    TSlot FSlots[2];
    TSlot FOther; // selectors beyond 1 (no file)
};
