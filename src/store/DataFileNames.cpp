#include "store/DataFileNames.h"

#include "store/ClassReadStructure.h"
#include "store/UnitRecordTeigi.h"

void TDataFileNames::Reset()
{
    for (TSlot& s : FSlots)
        s.Valid = false;
    FOther.Valid = false;
}

const std::string& TDataFileNames::Of(std::string_view rec, int selector)
{
    TSlot& slot = selector == 0 || selector == 1 ? FSlots[selector] : FOther;
    const std::string_view kind = RecHeader::RecordSpec.Of(rec);
    const std::string_view key = TReadStructure::DataFileKey(rec, selector);
    if (slot.Valid && slot.Kind == kind && slot.Key == key) return slot.Path;
    slot.Path = FRS ? FRS->GetDataFileName(rec, selector) : std::string();
    slot.Kind.assign(kind);
    slot.Key.assign(key);
    slot.Valid = true;
    return slot.Path;
}
