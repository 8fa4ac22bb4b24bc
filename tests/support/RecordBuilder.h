#pragma once

#include <string>
#include <string_view>

#include "store/UnitRecordTeigi.h"

// Builds a record of one kind for tests: blanks at the kind's full length, the
// header, then whatever fields a test sets; the last two bytes are CR LF.
class TRecordBuilder
{
public:
    explicit TRecordBuilder(std::string_view kind, std::size_t length = 0);

    TRecordBuilder& Kubun(char kubun);
    TRecordBuilder& MakeDate(std::string_view date);
    // Writes the value at the field, padded with blanks or cut to its width.
    TRecordBuilder& Set(const TRecordField& field, std::string_view value);
    TRecordBuilder& Set(std::size_t offset, std::string_view value);
    // Race key fields from a 12-character key (date, course, race number); meeting
    // number and day are set to "01".
    TRecordBuilder& Race(std::string_view raceKey);

    const std::string& Str() const { return FRec; }
    operator const std::string&() const { return FRec; }

private:
    std::string FRec;
};

// Shortcuts for the kinds the store tests use most.
std::string MakeRA(std::string_view raceKey, char kubun = '1', std::string_view date = "20240101");
std::string MakeSE(std::string_view raceKey, std::string_view umaban, std::string_view ketto, char kubun = '1',
                   std::string_view date = "20240101");
std::string MakeUM(std::string_view ketto, std::string_view dam, char kubun = '1', std::string_view date = "20240101");
std::string MakeNU(std::string_view horse, std::string_view dam, char kubun = '1', std::string_view date = "20240101");
std::string MakeSK(std::string_view ketto, std::string_view birthYear, char kubun = '1');
// The program's own offspring record built from an SK record.
std::string MakeSanku(std::string_view ketto, std::string_view birthYear, char kubun = '1');
