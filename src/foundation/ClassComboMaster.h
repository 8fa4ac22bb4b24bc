#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QString>

// One line of a condition box: the value as records hold it and the text the box
// shows. Captions are UTF-8; SjisCaption is the caption as record bytes (CP932), the
// value a local race condition is compared with.
struct _CodeAndCaption
{
    std::string Code;
    std::string Caption;
    std::string SjisCaption;
};

// The racecourse area a search chose, as the course choice stores it: the area text
// (CP932, as in the settings) and the check boxes of the courses 55 and 56.
struct TComboArea
{
    std::string Area;
    bool Jo55 = false;
    bool Jo56 = false;
};

// The fixed code and caption tables behind the drop-down condition boxes of the race
// search (mode 2) and the statistics search (mode 3). Entry 0 of every table has an
// empty caption: the first line of a box means "condition not used".
//
// The fillers take any box with clear(), addItem(QString), setEnabled(bool) and
// setCurrentIndex(int) (a QComboBox in the windows), so this class needs no widget.
// The getters turn the item index of a box filled from the same table back into the
// value the search compares; an index outside the table leaves the result as it was.
class TComboMaster
{
public:
    using TTable = std::vector<_CodeAndCaption>;

    TComboMaster();
    virtual ~TComboMaster() = default;
    TComboMaster(const TComboMaster&) = delete;
    TComboMaster& operator=(const TComboMaster&) = delete;

    template <class TBox> void FillGrade(TBox& box) const { FillList(box, Grade, HighIndex(Grade)); }
    template <class TBox> void FillSyubetu(TBox& box) const { FillList(box, Syubetu, HighIndex(Syubetu)); }
    template <class TBox> void FillJyuryo(TBox& box) const { FillList(box, Jyuryo, HighIndex(Jyuryo)); }
    template <class TBox> void FillTrackDetail(TBox& box) const { FillList(box, TrackDetail, HighIndex(TrackDetail)); }
    template <class TBox> void FillTrack(TBox& box) const { FillList(box, Track, HighIndex(Track)); }
    template <class TBox> void FillBaba(TBox& box) const { FillList(box, Baba, HighIndex(Baba)); }
    template <class TBox> void FillTenko(TBox& box) const { FillList(box, Tenko, HighIndex(Tenko)); }
    template <class TBox> void FillSex(TBox& box) const { FillList(box, Sex, HighIndex(Sex)); }
    template <class TBox> void FillKeiro(TBox& box) const { FillList(box, Keiro, HighIndex(Keiro)); }
    template <class TBox> void FillKyakusitu(TBox& box) const { FillList(box, Kyakusitu, HighIndex(Kyakusitu)); }
    template <class TBox> void FillTozai(TBox& box) const { FillList(box, Tozai, HighIndex(Tozai)); }

    // Race conditions of the area; a box for which no table fits is left as it was.
    template <class TBox> void FillJoken(TBox& box, int mode) const { FillJoken(box, AreaOfMode(mode)); }
    template <class TBox> void FillJoken(TBox& box, const TComboArea& area) const
    {
        if (const TTable* table = JokenTable(area)) FillList(box, *table, HighIndex(*table));
    }
    // Race symbols of the three positions for the area; the box is enabled.
    template <class TBox> void FillRaceCode1(TBox& box, int mode) const { FillRaceCode1(box, AreaOfMode(mode)); }
    template <class TBox> void FillRaceCode2(TBox& box, int mode) const { FillRaceCode2(box, AreaOfMode(mode)); }
    template <class TBox> void FillRaceCode3(TBox& box, int mode) const { FillRaceCode3(box, AreaOfMode(mode)); }
    template <class TBox> void FillRaceCode1(TBox& box, const TComboArea& area) const
    {
        const TTable& table = RaceCodeTable(area, 0);
        FillRaceCodeList(box, table, HighIndex(table));
    }
    template <class TBox> void FillRaceCode2(TBox& box, const TComboArea& area) const
    {
        const TTable& table = RaceCodeTable(area, 1);
        FillRaceCodeList(box, table, HighIndex(table));
    }
    template <class TBox> void FillRaceCode3(TBox& box, const TComboArea& area) const
    {
        const TTable& table = RaceCodeTable(area, 2);
        FillRaceCodeList(box, table, HighIndex(table));
    }

    // Codes of the chosen entries (ASCII, the same bytes as the records').
    void GetGradeCode(int index, std::string& result) const { GetCode(Grade, index, result); }
    void GetSyubetuCode(int index, std::string& result) const { GetCode(Syubetu, index, result); }
    void GetJyuryoCode(int index, std::string& result) const { GetCode(Jyuryo, index, result); }
    void GetTrackDetailCode(int index, std::string& result) const { GetCode(TrackDetail, index, result); }
    void GetTrackCode(int index, std::string& result) const { GetCode(Track, index, result); }
    void GetBabaCode(int index, std::string& result) const { GetCode(Baba, index, result); }
    void GetTenkoCode(int index, std::string& result) const { GetCode(Tenko, index, result); }
    void GetSexCode(int index, std::string& result) const { GetCode(Sex, index, result); }
    void GetKeiroCode(int index, std::string& result) const { GetCode(Keiro, index, result); }
    void GetTozaiCode(int index, std::string& result) const { GetCode(Tozai, index, result); }

    // The central race condition's code ("701"), or a local area's caption as record
    // bytes (CP932, "Ｃ１"); unchanged when no table fits the area.
    void GetJokenCode(int index, int mode, std::string& result) const;
    void GetJokenCode(int index, const TComboArea& area, std::string& result) const;
    // The caption of the chosen race symbol (UTF-8), the text RaceKigo1ToText to
    // RaceKigo3ToText give for the record's symbol and course.
    void GetRaceCode1(int index, int mode, std::string& result) const;
    void GetRaceCode2(int index, int mode, std::string& result) const;
    void GetRaceCode3(int index, int mode, std::string& result) const;
    void GetRaceCode1(int index, const TComboArea& area, std::string& result) const;
    void GetRaceCode2(int index, const TComboArea& area, std::string& result) const;
    void GetRaceCode3(int index, const TComboArea& area, std::string& result) const;

    // The area of a mode: mode 2 the race search's course choice, mode 3 the
    // statistics search's, both from the settings; any other mode the central area.
    static TComboArea AreaOfMode(int mode);

private:
    static int HighIndex(const TTable& table) { return static_cast<int>(table.size()) - 1; }

    template <class TBox> static void FillList(TBox& box, const TTable& table, int highIndex)
    {
        AddCaptions(box, table, highIndex);
        box.setCurrentIndex(0);
    }
    template <class TBox> static void FillRaceCodeList(TBox& box, const TTable& table, int highIndex)
    {
        AddCaptions(box, table, highIndex);
        box.setEnabled(true);
        box.setCurrentIndex(0);
    }
    template <class TBox> static void AddCaptions(TBox& box, const TTable& table, int highIndex)
    {
        box.clear();
        for (int i = 0; i <= highIndex; ++i)
            box.addItem(QString::fromStdString(table[static_cast<std::size_t>(i)].Caption));
    }

    static void GetCode(const TTable& table, int index, std::string& result);
    static void GetCaption(const TTable& table, int index, std::string& result);
    // nullptr when no race-condition table fits the area.
    const TTable* JokenTable(const TComboArea& area) const;
    // position 0 to 2.
    const TTable& RaceCodeTable(const TComboArea& area, int position) const;

    TTable Grade;
    TTable Syubetu;
    TTable JokenJRA;
    TTable JokenHokkaido;
    TTable JokenBanei;
    TTable JokenIwate;
    TTable JokenUtsunomiya;
    TTable JokenMinamiKanto;
    TTable JokenKanazawa;
    TTable JokenTokai;
    TTable JokenFukuyama;
    TTable JokenHyogo;
    TTable JokenKochi;
    TTable JokenSaga;
    TTable JokenArao;
    TTable RaceCode1JRA;
    TTable RaceCode2JRA;
    TTable RaceCode3JRA;
    TTable RaceCode1NAR;
    TTable RaceCode2NAR;
    TTable RaceCode3NAR;
    TTable RaceCode1Banei;
    TTable RaceCode2Banei;
    TTable RaceCode3Banei;
    TTable Jyuryo;
    TTable TrackDetail;
    TTable Track;
    TTable Baba;
    TTable Tenko;
    TTable Sex;
    TTable Keiro;
    TTable Tozai;
    TTable Kyakusitu;
};

// The program's one instance: made as the last step of the main window's start-up,
// freed when it closes.
extern TComboMaster* ComboMaster;
