#include "support/RecordBuilder.h"

#include <stdexcept>

TRecordBuilder::TRecordBuilder(std::string_view kind, std::size_t length)
{
    if (length == 0) {
        const TRecordKind* k = FindRecordKind(kind);
        if (!k || k->Length == 0) throw std::invalid_argument("record kind without a fixed length");
        length = k->Length;
    }
    FRec.assign(length, ' ');
    FRec.replace(0, 2, kind.substr(0, 2));
    FRec[length - 2] = '\r';
    FRec[length - 1] = '\n';
    Kubun('1');
    MakeDate("20240101");
}

TRecordBuilder& TRecordBuilder::Kubun(char kubun)
{
    FRec[2] = kubun;
    return *this;
}

TRecordBuilder& TRecordBuilder::MakeDate(std::string_view date)
{
    return Set(RecHeader::MakeDate, date);
}

TRecordBuilder& TRecordBuilder::Set(const TRecordField& field, std::string_view value)
{
    std::string v(value.substr(0, field.Width));
    v.resize(field.Width, ' ');
    if (field.Offset + field.Width > FRec.size() - 2) throw std::out_of_range("field beyond the record");
    FRec.replace(field.Offset, field.Width, v);
    return *this;
}

TRecordBuilder& TRecordBuilder::Set(std::size_t offset, std::string_view value)
{
    return Set(TRecordField{offset, value.size()}, value);
}

TRecordBuilder& TRecordBuilder::Race(std::string_view raceKey)
{
    Set(RecRace::Year, raceKey.substr(0, 4));
    Set(RecRace::MonthDay, raceKey.substr(4, 4));
    Set(RecRace::JyoCD, raceKey.substr(8, 2));
    Set(RecRace::Kaiji, "01");
    Set(RecRace::Nichiji, "01");
    return Set(RecRace::RaceNum, raceKey.substr(10, 2));
}

std::string MakeRA(std::string_view raceKey, char kubun, std::string_view date)
{
    return TRecordBuilder("RA").Kubun(kubun).MakeDate(date).Race(raceKey).Str();
}

std::string MakeSE(std::string_view raceKey, std::string_view umaban, std::string_view ketto, char kubun,
                   std::string_view date)
{
    return TRecordBuilder("SE")
        .Kubun(kubun)
        .MakeDate(date)
        .Race(raceKey)
        .Set(RecSE::Umaban, umaban)
        .Set(RecSE::KettoNum, ketto)
        .Str();
}

std::string MakeUM(std::string_view ketto, std::string_view dam, char kubun, std::string_view date)
{
    return TRecordBuilder("UM")
        .Kubun(kubun)
        .MakeDate(date)
        .Set(RecUM::KettoNum, ketto)
        .Set(RecUM::DamBreedingNum, dam)
        .Str();
}

std::string MakeNU(std::string_view horse, std::string_view dam, char kubun, std::string_view date)
{
    return TRecordBuilder("NU")
        .Kubun(kubun)
        .MakeDate(date)
        .Set(RecNU::HorseNum, horse)
        .Set(RecNU::DamBreedingNum, dam)
        .Str();
}

std::string MakeSK(std::string_view ketto, std::string_view birthYear, char kubun)
{
    return TRecordBuilder("SK").Kubun(kubun).Set(RecSK::KettoNum, ketto).Set(RecSK::BirthYear, birthYear).Str();
}

std::string MakeSanku(std::string_view ketto, std::string_view birthYear, char kubun)
{
    std::string sk = MakeSK(ketto, birthYear, kubun);
    std::string rec(SankuRecordLength, ' ');
    rec.replace(0, 10, ketto.substr(0, 10));
    rec.replace(10, 86, sk.substr(0, 86));
    rec[SankuRecordLength - 2] = '\r';
    rec[SankuRecordLength - 1] = '\n';
    return rec;
}
