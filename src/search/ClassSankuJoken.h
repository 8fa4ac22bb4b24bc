#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TConfig;

// The fixed items of the offspring search's list boxes (UTF-8), index 0 the empty item.
namespace SankuItems {
const std::vector<std::string>& Sex();
const std::vector<std::string>& Keiro();
const std::vector<std::string>& Tozai();
const std::vector<std::string>& Generation();
const std::vector<std::string>& SaleAge();
const std::vector<std::string>& Furlong();
const std::vector<std::string>& RenzokuFurlong();
const std::vector<std::string>& KasokuFurlong();
const std::vector<std::string>& HahaMotikomi();
const std::vector<std::string>& TourokuUmu();
// The item at the index, empty when outside the list.
std::string At(const std::vector<std::string>& items, int index);
} // namespace SankuItems

// What the offspring search window's controls hold (texts UTF-8): the window copies
// its controls into it, and the checks, the conditions and the scan read it.
struct TSankuControls
{
    std::string Year; // cmbYear text
    bool ZenSedai = false, JRAEntry = false, Nyukyu = false, BameiCmp = true, BirthMonthRange = false;
    bool Banei = false, Inbreed = true, Outbreed = true, Comment = false, Hanro = false, KasokuFurlong = false;
    bool HahaBareiRange = false, BrNotRaceHorse = false, BrSelf = false, BrNasi = false;
    std::string HorseName, FatherName, FFatherName, MFatherName, MotherName, BirthMonth1, BirthMonth2;
    std::string Keito, InbreedBamei, AndComment, OrComment, SankuSyoukin, Banusi, Seisansya, Chokyosi, Sijyo;
    std::string Price, Rap, Time, RenzokuTime, HahaBarei1, HahaBarei2, HahaSyoukin, BrAvg, BrMax, KinsinAvg;
    std::string KinsinMax;
    int SexIndex = 0, KeiroIndex = 0, TozaiIndex = 0, InbreedF1Index = 0, InbreedF2Index = 0, InbreedM1Index = 0;
    int InbreedM2Index = 0, AgeIndex = 0, FurlongIndex = 0, RenzokuFurlongIndex = 0, KasokuFurlongIndex = 0;
    int HahaMotikomiIndex = 0, TourokuUmuIndex = 0;

    // The last conditions of Config ("SearchSankuJoken…"); the comment box and the
    // keywords are neither saved nor restored.
    void SaveTo(TConfig& config) const;
    void RestoreFrom(const TConfig& config);
};

// The condition record of a run. Names are CP932 in normalised form (NormalizeSankuName).
struct _Joken
{
    int MonthFrom = 1, MonthTo = 12;
    bool NeedMaster = false, JRAEntry = false, Banei = false, Nyukyu = false, HasSeisansya = false;
    std::string HorseName, Banusi, Chokyosi, Seisansya;
    int Tozai = 0, Sex = 0;
    // In units of 10,000 yen; 0 when not given.
    std::int32_t BrAvg = 0, BrMax = 0, KinsinAvg = 0, KinsinMax = 0, Prize = 0, HahaPrize = 0;
    std::string InbreedBamei, Father, FFather, MFather, Mother, Sijyo, Keito;
    bool HasHahaAge = false;
    int HahaAgeFrom = 0, HahaAgeTo = 0;
    bool Hanro = false, Kasoku = false;
    double Rap = 0, Time = 0, RenzokuTime = 0; // seconds
    bool WantComment = false;
    bool HasAndKeywords = false, HasOrKeywords = false;
    std::vector<std::string> AndKeywords, OrKeywords; // CP932 as typed
    // Widths of result columns 21 to 24: 100 when their condition is given, else 0.
    int RelativeColumnWidth[4] = {0, 0, 0, 0};
};

// Full width (ASCII and half-width katakana), full-width Latin capitals, and every
// full-width space removed: the form in which names are compared (CP932 in and out).
std::string NormalizeSankuName(std::string_view cp932);
// The pieces of the text between half-width blanks, in order (full-width spaces do not cut).
std::vector<std::string> SplitKeywords(std::string_view text);

// The result of the checks: every failing message (each followed by CR LF) and the
// name of the control of the first failure.
struct TSankuCheckResult
{
    std::string Message;
    std::string Focus;
    bool Ok() const { return Message.empty(); }
};

TSankuCheckResult CheckSankuConditions(const TSankuControls& c);
// Fills the condition record from the controls. A time that is not a number reads 0.
_Joken MakeSankuJoken(const TSankuControls& c);
