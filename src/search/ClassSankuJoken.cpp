/*
 * Turns the inputs of the offspring search window into a normalised condition record, checks them,
 * and copies them to and from the settings. The item lists supply the texts behind the list box
 * indexes. CheckSankuConditions belongs before MakeSankuJoken, which reads an unreadable number as
 * 0 without reporting it. Texts are UTF-8 in the controls but CP932 in the record and the
 * settings, so names and keywords are converted on the way.
 */
#include "search/ClassSankuJoken.h"

#include <cstdlib>

#include "foundation/ClassConfig.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"

namespace SankuItems {

// Built on the first call and shared afterwards, like the other lists, so the reference stays
// valid. The scan compares indexes 1 and 2 directly with the sex code of a record and treats 3 in
// its own way, so the order of the items must not change.
const std::vector<std::string>& Sex()
{
    static const std::vector<std::string> v = {"", "牡", "牝", "ｾﾝ"};
    return v;
}
// The last two items are not colours of their own: for them the scan compares the foal's code with
// that of its sire or dam, and it recognises them by these exact texts.
const std::vector<std::string>& Keiro()
{
    static const std::vector<std::string> v = {"",       "栗毛",   "栃栗毛", "鹿毛",   "黒鹿毛",   "青鹿毛",
                                               "青毛",   "芦毛",   "栗粕毛", "鹿粕毛", "青粕毛",   "白毛",
                                               "栗駁毛", "鹿駁毛", "青駁毛", "駁栗毛", "駁鹿毛",   "駁青毛",
                                               "月毛",   "川原毛", "佐目毛", "薄墨毛", "父と同じ", "母と同じ"};
    return v;
}
// The scan compares the index with the affiliation digit of a record, so 美浦 must stay 1, 栗東 2, 地方
// 3 and 外国 4.
const std::vector<std::string>& Tozai()
{
    static const std::vector<std::string> v = {"", "美浦", "栗東", "地方", "外国"};
    return v;
}
// Single digits, because the scan compares them with single characters of an inbreeding line.
const std::vector<std::string>& Generation()
{
    static const std::vector<std::string> v = {"", "1", "2", "3", "4", "5"};
    return v;
}
const std::vector<std::string>& SaleAge()
{
    static const std::vector<std::string> v = {"", "0", "1", "2"};
    return v;
}
const std::vector<std::string>& Furlong()
{
    static const std::vector<std::string> v = {"", "1", "2", "3", "4"};
    return v;
}
// Starts at 2, so index and value differ: index 1 means 2 furlongs. The number has to come from
// the text through At, not from the index.
const std::vector<std::string>& RenzokuFurlong()
{
    static const std::vector<std::string> v = {"", "2", "3", "4"};
    return v;
}
// Ends at 3, because acceleration over k furlongs compares lap k with lap k + 1 and a workout has
// four laps.
const std::vector<std::string>& KasokuFurlong()
{
    static const std::vector<std::string> v = {"", "1", "2", "3"};
    return v;
}
// Matched as text against the import class in a result row, so the wording must equal what
// MotikomiKubunToText writes there.
const std::vector<std::string>& HahaMotikomi()
{
    static const std::vector<std::string> v = {"", "内国産", "持込", "輸入内国産扱い", "輸入", "その他"};
    return v;
}
const std::vector<std::string>& TourokuUmu()
{
    static const std::vector<std::string> v = {"", "有", "無"};
    return v;
}
// An index of -1, a list box without a selection, thus reads like item 0: no condition.
std::string At(const std::vector<std::string>& items, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)]
                                                                        : std::string();
}

} // namespace SankuItems

namespace {

// The bytes are compared as unsigned. As signed char, the bytes of Japanese text would be
// negative, count as smaller than a blank and be cut off.
std::string Trim(std::string_view s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        --b;
    return std::string(s.substr(a, b - a));
}

bool Blank(std::string_view s)
{
    return Trim(s).empty();
}

bool IsInteger(std::string_view s)
{
    return IsIntegerText(Trim(s));
}

// Text that is no number gives 0, which the range checks starting at 1 then refuse.
int IntOf(std::string_view s)
{
    return StrToIntDef(Trim(s), 0);
}

// A plain decimal conversion of the whole text, whatever the user's locale.
bool ToNumber(std::string_view s, double& out)
{
    const std::string t = Trim(s);
    if (t.empty()) return false;
    // strtod alone would also take 1e5, 0x10, inf and nan; only digits, points and signs get
    // through here.
    for (char ch : t)
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+')) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // The whole text must be used up: 1-2 passes the character test, but strtod stops at the minus
    // sign and the result is false.
    return end && *end == '\0';
}

// An empty result means no condition. The scan brings record fields into the same normalised form,
// so both sides can be compared byte by byte.
std::string NameOf(const std::string& utf8)
{
    return Blank(utf8) ? std::string() : NormalizeSankuName(Utf8ToSjis(Trim(utf8)));
}

std::string ToSjis(const std::string& utf8)
{
    return Utf8ToSjis(utf8);
}

std::string ToUtf8(const std::string& cp932)
{
    return SjisToUtf8(cp932);
}

} // namespace

std::string NormalizeSankuName(std::string_view cp932)
{
    // The one form every search compares names in.
    std::string out;
    NormalizeSjisName(cp932, out);
    return out;
}

std::vector<std::string> SplitKeywords(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is stored too; the size test comes first
    // and keeps text[i] in range. Two blanks in a row make no empty piece: a, two blanks and b
    // give just a and b. A blank is never the second byte of a CP932 character, so no character is
    // split.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == ' ') {
            if (i > start) out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Collects all failures instead of stopping at the first, while Focus keeps the control of the
// first one. The order of the tests therefore decides which control is named.
TSankuCheckResult CheckSankuConditions(const TSankuControls& c)
{
    TSankuCheckResult r;
    const auto fail = [&r](const char* message, const char* focus) {
        r.Message += message;
        r.Message += "\r\n";
        if (r.Focus.empty()) r.Focus = focus;
    };
    const struct
    {
        const std::string* Text;
        const char* Message;
        const char* Focus;
    } atChecks[] = {
        {&c.HorseName, "馬名欄に @ が入力されています。", "edtHorseName"},
        {&c.FatherName, "父名欄に @ が入力されています。", "cmbFatherName"},
        {&c.MotherName, "母名欄に @ が入力されています。", "edtMotherName"},
        {&c.FFatherName, "父父名欄に @ が入力されています。", "cmbFFatherName"},
        {&c.MFatherName, "母父名欄に @ が入力されています。", "cmbMFatherName"},
        {&c.InbreedBamei, "インブリード馬名欄に @ が入力されています。", "cmbInbreedBamei"},
        {&c.Banusi, "馬主欄欄に @ が入力されています。", "cmbBanusi"},
        {&c.Seisansya, "生産者欄に @ が入力されています。", "cmbSeisansya"},
        {&c.Chokyosi, "調教師欄に @ が入力されています。", "cmbChokyosi"},
    };
    // In UTF-8 an ASCII character is never part of a longer one, so a plain byte search is enough.
    for (const auto& a : atChecks)
        if (a.Text->find('@') != std::string::npos) fail(a.Message, a.Focus);
    // With both boxes off, the scan would refuse every horse, with crosses or without.
    if (!c.Inbreed && !c.Outbreed)
        fail("インブリード・アウトブリードのチェック欄は一つはチェックを入れて下さい。", "chkInbreed");
    if (!Blank(c.Price) && !IsInteger(c.Price)) fail("市場価格欄には半角数値を入力して下さい。", "edtPrice");

    if (!Blank(c.BirthMonth1)) {
        if (!IsInteger(c.BirthMonth1)) fail("誕生月欄には半角数値を入力して下さい。", "edtBirthMonth1");
        // A text that is no number reads 0 and so earns the range message as well: abc gives two
        // lines.
        const int m = IntOf(c.BirthMonth1);
        if (m < 1 || m > 12) fail("誕生月欄には1から12までの値を入力して下さい。", "edtBirthMonth1");
    }
    // The right-hand month counts only while the range is switched on; MakeSankuJoken ignores it
    // otherwise.
    if (c.BirthMonthRange && !Blank(c.BirthMonth2)) {
        if (!IsInteger(c.BirthMonth2)) fail("誕生月欄には半角数値を入力して下さい。", "edtBirthMonth2");
        const int m = IntOf(c.BirthMonth2);
        if (m < 1 || m > 12) fail("誕生月欄には1～12の範囲で入力して下さい。", "edtBirthMonth2");
        // Compared only when both months are given. A span over the end of the year, such as 11 to
        // 2, is refused.
        if (!Blank(c.BirthMonth1) && m < IntOf(c.BirthMonth1))
            fail("誕生月欄の左側の値が右側の値より大きくなっています。", "edtBirthMonth1");
    }

    double number = 0;
    if (c.Hanro) {
        if (!Blank(c.Rap) && !ToNumber(c.Rap, number)) fail("ラップタイム欄には半角数値を入力して下さい。", "edtRap");
        const std::string furlong = SankuItems::At(SankuItems::Furlong(), c.FurlongIndex);
        // Furlongs and seconds belong together: giving either one makes both required. The
        // consecutive time below follows the same rule.
        if (!furlong.empty() || !Blank(c.Time)) {
            const int n = IntOf(furlong);
            if (!IsInteger(furlong) || n < 1 || n > 4)
                fail("合計タイム「ハロン」を1～4から選択して下さい。", "cmbFurlong");
            if (Blank(c.Time) || !ToNumber(c.Time, number))
                fail("合計タイム「秒」は半角数値を入力して下さい。", "edtTime");
        }
        const std::string renzoku = SankuItems::At(SankuItems::RenzokuFurlong(), c.RenzokuFurlongIndex);
        if (!renzoku.empty() || !Blank(c.RenzokuTime)) {
            const int n = IntOf(renzoku);
            if (!IsInteger(renzoku) || n < 2 || n > 4)
                fail("連続タイム「ハロン」を2～4から選択して下さい。", "cmbRenzokuFurlong");
            if (Blank(c.RenzokuTime) || !ToNumber(c.RenzokuTime, number))
                fail("連続タイム「秒」は半角数値を入力して下さい。", "edtRenzokuTime");
        }
    }
    if (c.KasokuFurlong && SankuItems::At(SankuItems::KasokuFurlong(), c.KasokuFurlongIndex).empty())
        fail("加速「ハロン」を1～3から選択して下さい。", "cmbKasokuFurlong");

    const std::string* ages[] = {&c.HahaBarei1, &c.HahaBarei2};
    const char* ageFocus[] = {"edtHahaBarei1", "edtHahaBarei2"};
    for (int i = 0; i < 2; ++i) {
        if (Blank(*ages[i])) continue;
        if (!IsInteger(*ages[i])) fail("母馬齢欄には半角数値を入力して下さい。", ageFocus[i]);
        const int a = IntOf(*ages[i]);
        if (a < 1 || a > 99) fail("母馬齢欄には1から99までの値を入力して下さい。", ageFocus[i]);
    }
    if (!Blank(c.HahaBarei1) && !Blank(c.HahaBarei2) && IntOf(c.HahaBarei2) < IntOf(c.HahaBarei1))
        fail("母馬齢欄の左側の値が右側の値より大きくなっています。", "edtHahaBarei1");

    const struct
    {
        const std::string* Text;
        const char* Message;
        const char* Focus;
    } intChecks[] = {
        {&c.HahaSyoukin, "母賞金欄には半角数値を入力して下さい。", "edtHahaSyoukin"},
        {&c.BrAvg, "兄弟平均賞金欄には半角数値を入力して下さい。", "edtBrAvg"},
        {&c.BrMax, "兄弟最高賞金欄には半角数値を入力して下さい。", "edtBrMax"},
        {&c.KinsinAvg, "近親平均賞金欄には半角数値を入力して下さい。", "edtKinsinAvg"},
        {&c.KinsinMax, "近親最高賞金欄には半角数値を入力して下さい。", "edtKinsinMax"},
        {&c.SankuSyoukin, "獲得賞金欄には半角数値を入力して下さい。", "edtSankuSyoukin"},
    };
    // A blank amount is allowed; it becomes 0 in the condition record, which stands for no
    // condition.
    for (const auto& a : intChecks)
        if (!Blank(*a.Text) && !IsInteger(*a.Text)) fail(a.Message, a.Focus);
    return r;
}

// A blank input becomes the value that switches its test off: an empty name, 0, or the widest
// range.
_Joken MakeSankuJoken(const TSankuControls& c)
{
    _Joken j;
    // With a range, a blank side keeps its default, so 5 and blank give 5 to 12. Without one, the
    // single month is both ends: 5 gives 5 to 5.
    if (c.BirthMonthRange) {
        if (!Blank(c.BirthMonth1)) j.MonthFrom = IntOf(c.BirthMonth1);
        if (!Blank(c.BirthMonth2)) j.MonthTo = IntOf(c.BirthMonth2);
    } else if (!Blank(c.BirthMonth1)) {
        j.MonthFrom = j.MonthTo = IntOf(c.BirthMonth1);
    }
    j.JRAEntry = c.JRAEntry;
    j.HorseName = NameOf(c.HorseName);
    j.Banei = c.Banei;
    // With Banei set the Tozai choice is dropped, so a leftover selection cannot refuse horses.
    j.Tozai = c.Banei ? 0 : c.TozaiIndex;
    j.Sex = c.SexIndex;
    j.Banusi = NameOf(c.Banusi);
    j.Chokyosi = NameOf(c.Chokyosi);
    j.Seisansya = NameOf(c.Seisansya);
    // Taken from the normalised name, so an input of nothing but full-width spaces sets no
    // condition.
    j.HasSeisansya = !j.Seisansya.empty();
    j.Nyukyu = c.Nyukyu;
    const std::string* relatives[] = {&c.BrAvg, &c.BrMax, &c.KinsinAvg, &c.KinsinMax};
    std::int32_t* targets[] = {&j.BrAvg, &j.BrMax, &j.KinsinAvg, &j.KinsinMax};
    for (int i = 0; i < 4; ++i) {
        // Given and zero are different things: a typed 0 refuses no horse but still gives its
        // column the width 100.
        const bool given = !Blank(*relatives[i]);
        *targets[i] = given ? IntOf(*relatives[i]) : 0;
        j.RelativeColumnWidth[i] = given ? 100 : 0;
    }
    j.Prize = Blank(c.SankuSyoukin) ? 0 : IntOf(c.SankuSyoukin);
    j.InbreedBamei = NameOf(c.InbreedBamei);
    j.Father = NameOf(c.FatherName);
    j.FFather = NameOf(c.FFatherName);
    j.MFather = NameOf(c.MFatherName);
    j.Mother = NameOf(c.MotherName);
    // One given age is enough. The blank side takes the limit used by the check: 8 and blank give
    // 8 to 99.
    if (!Blank(c.HahaBarei1) || !Blank(c.HahaBarei2)) {
        j.HasHahaAge = true;
        j.HahaAgeFrom = Blank(c.HahaBarei1) ? 1 : IntOf(c.HahaBarei1);
        j.HahaAgeTo = Blank(c.HahaBarei2) ? 99 : IntOf(c.HahaBarei2);
    }
    j.HahaPrize = Blank(c.HahaSyoukin) ? 0 : IntOf(c.HahaSyoukin);
    j.Sijyo = NameOf(c.Sijyo);
    j.Hanro = c.Hanro;
    double v = 0;
    // ToNumber may have written to v even when it returns false, so v is used only on success.
    j.Rap = ToNumber(c.Rap, v) ? v : 0;
    j.Time = ToNumber(c.Time, v) ? v : 0;
    j.RenzokuTime = ToNumber(c.RenzokuTime, v) ? v : 0;
    j.Kasoku = c.KasokuFurlong;
    j.Keito = NameOf(c.Keito);
    j.WantComment = c.Comment;
    // With the comment box on, having a comment is the whole condition and the keywords stay out
    // of the record. Keywords are converted but not normalised, so their case and width count.
    if (!c.Comment) {
        if (!Blank(c.AndComment)) {
            j.AndKeywords = SplitKeywords(ToSjis(c.AndComment));
            j.HasAndKeywords = true;
        }
        if (!Blank(c.OrComment)) {
            j.OrKeywords = SplitKeywords(ToSjis(c.OrComment));
            j.HasOrKeywords = true;
        }
        j.WantComment = j.HasAndKeywords || j.HasOrKeywords;
    }
    // True when a condition needs the racehorse master record; the scan then refuses horses that
    // have none. A new condition in CheckMaster must be added here too, or it would go untested
    // when it is the only one given.
    j.NeedMaster = j.JRAEntry || !j.HorseName.empty() || j.Tozai != 0 || j.Banei || j.Sex == 3 || !j.Banusi.empty() ||
                   j.Nyukyu || !j.Chokyosi.empty() || j.Prize != 0;
    return j;
}

namespace {

// The last conditions: each control and its key of Config ("SearchSankuJoken…").
const struct
{
    // Pointers to members let SaveTo and RestoreFrom walk the same table, so the two cannot cover
    // different fields. A new saved text needs only one more row.
    std::string TSankuControls::*Control;
    std::string TConfig::*Saved;
} SavedTexts[] = {
    {&TSankuControls::Year, &TConfig::SearchSankuJokenYear},
    {&TSankuControls::HorseName, &TConfig::SearchSankuJokenHorseName},
    {&TSankuControls::FatherName, &TConfig::SearchSankuJokenFatherName},
    {&TSankuControls::FFatherName, &TConfig::SearchSankuJokenFFatherName},
    {&TSankuControls::MotherName, &TConfig::SearchSankuJokenMotherName},
    {&TSankuControls::MFatherName, &TConfig::SearchSankuJokenMFatherName},
    {&TSankuControls::BirthMonth1, &TConfig::SearchSankuJokenBirthMonth1},
    {&TSankuControls::BirthMonth2, &TConfig::SearchSankuJokenBirthMonth2},
    {&TSankuControls::Keito, &TConfig::SearchSankuJokenKeito},
    {&TSankuControls::InbreedBamei, &TConfig::SearchSankuJokenInbreedBamei},
    {&TSankuControls::SankuSyoukin, &TConfig::SearchSankuJokenSankuSyoukin},
    {&TSankuControls::Banusi, &TConfig::SearchSankuJokenBanusi},
    {&TSankuControls::Seisansya, &TConfig::SearchSankuJokenSeisansya},
    {&TSankuControls::Chokyosi, &TConfig::SearchSankuJokenChokyosi},
    {&TSankuControls::Sijyo, &TConfig::SearchSankuJokenSijyo},
    {&TSankuControls::Price, &TConfig::SearchSankuJokenPrice},
    {&TSankuControls::Rap, &TConfig::SearchSankuJokenRap},
    {&TSankuControls::Time, &TConfig::SearchSankuJokenTime},
    {&TSankuControls::RenzokuTime, &TConfig::SearchSankuJokenRenzokuTime},
    {&TSankuControls::HahaBarei1, &TConfig::SearchSankuJokenHahaBarei1},
    {&TSankuControls::HahaBarei2, &TConfig::SearchSankuJokenHahaBarei2},
    {&TSankuControls::HahaSyoukin, &TConfig::SearchSankuJokenHahaSyoukin},
    {&TSankuControls::BrAvg, &TConfig::SearchSankuJokenBrAvg},
    {&TSankuControls::BrMax, &TConfig::SearchSankuJokenBrMax},
    {&TSankuControls::KinsinAvg, &TConfig::SearchSankuJokenKinsinAvg},
    {&TSankuControls::KinsinMax, &TConfig::SearchSankuJokenKinsinMax},
};

// The flags need a table of their own, because a pointer to member is bound to one member type.
const struct
{
    bool TSankuControls::*Control;
    bool TConfig::*Saved;
} SavedFlags[] = {
    {&TSankuControls::ZenSedai, &TConfig::SearchSankuJokenZenSedai},
    {&TSankuControls::JRAEntry, &TConfig::SearchSankuJokenJRAEntry},
    {&TSankuControls::BameiCmp, &TConfig::SearchSankuJokenBameiCmp},
    {&TSankuControls::BirthMonthRange, &TConfig::SearchSankuJokenBirthMonthRange},
    {&TSankuControls::Banei, &TConfig::SearchSankuJokenBanei},
    {&TSankuControls::Inbreed, &TConfig::SearchSankuJokenShowInbreed},
    {&TSankuControls::Outbreed, &TConfig::SearchSankuJokenShowOutbreed},
    {&TSankuControls::Nyukyu, &TConfig::SearchSankuJokenNyukyu},
    {&TSankuControls::Hanro, &TConfig::SearchSankuJokenHanro},
    {&TSankuControls::KasokuFurlong, &TConfig::SearchSankuJokenKasokuFurlong},
    {&TSankuControls::HahaBareiRange, &TConfig::SearchSankuJokenHahaBareiRange},
    {&TSankuControls::BrNasi, &TConfig::SearchSankuJokenBrNasi},
    {&TSankuControls::BrSelf, &TConfig::SearchSankuJokenBrSelf},
    {&TSankuControls::BrNotRaceHorse, &TConfig::SearchSankuJokenBrNotRaceHorse},
};

// Positions are saved, not texts, so an item list may grow at its end but must not be reordered.
const struct
{
    int TSankuControls::*Control;
    int32_t TConfig::*Saved;
} SavedIndexes[] = {
    {&TSankuControls::SexIndex, &TConfig::SearchSankuJokenSexIndex},
    {&TSankuControls::KeiroIndex, &TConfig::SearchSankuJokenKeiroIndex},
    {&TSankuControls::TozaiIndex, &TConfig::SearchSankuJokenTozaiIndex},
    {&TSankuControls::InbreedF1Index, &TConfig::SearchSankuJokenInbreedF1Index},
    {&TSankuControls::InbreedF2Index, &TConfig::SearchSankuJokenInbreedF2Index},
    {&TSankuControls::InbreedM1Index, &TConfig::SearchSankuJokenInbreedM1Index},
    {&TSankuControls::InbreedM2Index, &TConfig::SearchSankuJokenInbreedM2Index},
    {&TSankuControls::AgeIndex, &TConfig::SearchSankuJokenAgeIndex},
    {&TSankuControls::FurlongIndex, &TConfig::SearchSankuJokenFurlongIndex},
    {&TSankuControls::RenzokuFurlongIndex, &TConfig::SearchSankuJokenRenzokuFurlongIndex},
    {&TSankuControls::KasokuFurlongIndex, &TConfig::SearchSankuJokenKasokuFurlongIndex},
    {&TSankuControls::HahaMotikomiIndex, &TConfig::SearchSankuJokenHahaMotikomiIndex},
    {&TSankuControls::TourokuUmuIndex, &TConfig::SearchSankuJokenTourokuUmuIndex},
};

} // namespace

// Only assigns members of the Config object. Texts become CP932, so a character missing from that
// code page does not survive saving and restoring.
void TSankuControls::SaveTo(TConfig& g) const
{
    for (const auto& k : SavedTexts)
        g.*k.Saved = ToSjis(this->*k.Control);
    for (const auto& k : SavedFlags)
        g.*k.Saved = this->*k.Control;
    for (const auto& k : SavedIndexes)
        g.*k.Saved = this->*k.Control;
}

// Indexes are taken over unchecked; SankuItems::At turns one that lies outside its list into the
// empty item.
void TSankuControls::RestoreFrom(const TConfig& g)
{
    for (const auto& k : SavedTexts)
        this->*k.Control = ToUtf8(g.*k.Saved);
    for (const auto& k : SavedFlags)
        this->*k.Control = g.*k.Saved;
    for (const auto& k : SavedIndexes)
        this->*k.Control = g.*k.Saved;
}
