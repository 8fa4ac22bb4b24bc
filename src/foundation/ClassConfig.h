#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TKeyStore;
class TSecretStore;

// Sort key of one grid of the check-mark view, as the settings file keeps it.
struct TSortInfo
{
    uint8_t ColIndex = 0;
    bool DirectBool = false;
};

// The program's settings: every key of "hoofview.ini" (one plain field per key, named
// after its key), the betting accounts of the key store and the keyring, the Rakuten
// login state and a few run-time values. One instance, `Config`, lives from the start
// of the main window's creation to the end of its close.
//
// Texts are UTF-8, except where a field says CP932: the texts of the section "Latest"
// and the four IPAT codes are held as CP932 bytes, as the windows and the betting
// library take them. Dates are day numbers counted from 1899-12-30 (whole days here).
// Persisted fields are zero, false or empty until LoadConfig runs.
class TConfig
{
public:
    using TMessageBoxHandler = std::function<void(const std::string& text)>;
    // Seconds since the epoch; tests fix the clock.
    using TClock = std::function<std::time_t()>;

    static constexpr int RaceResultGridCount = 43;
    static constexpr int RaceResultGridColumns = 15;

    // Memory-only account stores: nothing outside the program folder is touched.
    TConfig();
    // The desktop program passes the user's key store and the secret store chosen at
    // start-up (CreateSecretStore in platform/SecretStore.h).
    TConfig(std::unique_ptr<TKeyStore> keyStore, std::unique_ptr<TSecretStore> secretStore);
    ~TConfig();
    TConfig(const TConfig&) = delete;
    TConfig& operator=(const TConfig&) = delete;

    void BuildGridKeyNames();
    // Reads "hoofview.ini" in InstallFolder (a missing file gives every default), then
    // the accounts. A file that cannot be read shows "SYSTEM-ERROR\r\n設定ファイル読込エラー"
    // and leaves the defaults. False when that box was shown.
    bool LoadConfig();
    // Writes every persisted setting into the current file, keeping the sections and
    // keys it does not own, through a temporary file renamed over it. A failure shows
    // "SYSTEM-ERROR\r\n設定ファイル書込エラー" and leaves the old file whole; false then.
    bool SaveConfig();
    // The last save failed: the file may not hold the settings in use.
    bool SaveFailed() const { return FSaveFailed; }
    // The settings hold a size for a window (these are its width and height fields): one
    // read from the file or set since, a size the window had; not the keys' defaults where
    // the file held neither.
    bool HoldsWindowSize(const int32_t& width, const int32_t& height) const;

    void LoadIpatCode();
    void LoadRakutenCode();
    // Money amounts and counts as the local betting service reports them after a vote.
    void UpdateNarBalance(int64_t purchase, int64_t limit, int32_t purchasableCount);
    bool IpatCodeChanged();
    bool RakutenCodeChanged() const;

    // The items of the account value valueName ("IPATCODE1" to "IPATCODE5",
    // "RAKUTENCODE1" to "RAKUTENCODE5") split as comma text, with the PIN, P-ARS and
    // password items taken from the secret store. Empty when the value is missing.
    // Texts are UTF-8.
    std::vector<std::string> ReadAccountItems(const std::string& valueName);
    // Stores the six items of "IPATCODE" + n (use flag, name, INET-ID, subscriber
    // number, PIN, P-ARS number; UTF-8) for the account dialog: the PIN and the P-ARS
    // number go to the secret store, the rest to the key store. False when a store failed.
    bool WriteIpatCodeItems(int n, const std::vector<std::string>& items);
    // The same for several rows (row number to its six items), all or nothing: the secrets
    // go first, each only where it changed, and a refusal puts back those already written;
    // the key store's rows go last, in one write of its file, whose failure puts the
    // secrets back too. False with the reason, in words for the user, when anything was
    // refused; what stays stored is then what was stored before (unless the keyring also
    // refuses to take back its old values, which is logged).
    bool WriteIpatCodes(const std::map<int, std::vector<std::string>>& rows, std::string* reason = nullptr);

    // Where the settings file lives: InstallFolder + "/hoofview.ini".
    std::string IniFileName() const;
    TKeyStore& KeyStore() { return *FKeyStore; }
    TSecretStore& SecretStore() { return *FSecretStore; }

    // Shows the load and save error boxes; the window layer installs one. Without a
    // handler the text goes to the error log when there is one, else to standard error.
    static void SetMessageBoxHandler(TMessageBoxHandler handler);
    void SetClock(TClock clock) { FClock = std::move(clock); }

    // Run-time values, never written to the settings file.
    std::string InstallFolder;
    std::string JVLinkSoftwareId;
    std::string NVLinkSoftwareId;
    bool JVLinkInstalled = false;
    bool NVLinkInstalled = false;
    bool JVMaintenance = false;

    // The IPAT account in use (CP932), empty when none.
    std::string IpatInetId;
    std::string IpatSubscriberNo;
    std::string IpatPin;
    std::string IpatParsNo;
    // 1 to 5, set by the account dialog only; 0 when none was chosen.
    uint8_t IpatAccountNo = 0;
    // The codes as they were at the previous IpatCodeChanged.
    std::array<std::string, 4> IpatCheckedCodes;
    // The Rakuten account in use, empty when none.
    std::string RakutenId;
    std::string RakutenPassword;
    std::string RakutenPin;
    uint8_t RakutenAccountNo = 0;
    bool RakutenLoggedIn = false;
    std::string RakutenLoginId;
    std::string RakutenLoginPassword;
    std::string RakutenLoginPin;

    // Written as 0 after NVStartMsgDoNotDisplay, never read.
    uint8_t CurRuleNumKubun = 0;

    // Widths of the statistics result window's condition pages, indexed by grid number
    // 1 to 43 and column 0 to 14 (row 0 is unused), and each width's key name. Grids 4,
    // 9, 11 and 35 share their keys.
    int32_t RaceResultGridWidths[RaceResultGridCount + 1][RaceResultGridColumns] = {};
    std::string RaceResultGridKeys[RaceResultGridCount + 1][RaceResultGridColumns];

    // [System]
    bool RecordUpdateFlg = false;

    // [CurrentInformation]
    bool JVStartMsgDoNotDisplay = false;
    bool NVStartMsgDoNotDisplay = false;
    std::string strJvFromTime;
    std::string strNvFromTime;
    std::string strNvFromTimeCHAN;
    bool UMImportFlg = false;
    bool RAImportFlg = false;
    bool SEImportFlg = false;
    bool SDImportFlg = false;
    bool HRImportFlg = false;
    bool HNImportFlg = false;
    bool SKImportFlg = false;
    bool NUImportFlg = false;
    int32_t FormMainTop = 0;
    int32_t FormMainLeft = 0;
    int32_t FormMainHeight = 0;
    int32_t FormMainWidth = 0;
    bool FormMainMaximize = false;
    bool ChildFormMaximize = false;
    int32_t FormSankuDataHeight = 0;
    int32_t FormSankuDataWidth = 0;
    int32_t FormKyosobaInfoHeight = 0;
    int32_t FormKyosobaInfoWidth = 0;
    int32_t FormBrotherDataHeight = 0;
    int32_t FormBrotherDataWidth = 0;
    int32_t FormRaceIchiranHeight = 0;
    int32_t FormRaceIchiranWidth = 0;
    int32_t FormRaceResultDataHeight = 0;
    int32_t FormRaceResultDataWidth = 0;
    int32_t FormShowCheckHeight = 0;
    int32_t FormShowCheckWidth = 0;
    int32_t FormKisyuInfoHeight = 0;
    int32_t FormKisyuInfoWidth = 0;
    int32_t FormChokyosiInfoHeight = 0;
    int32_t FormChokyosiInfoWidth = 0;
    int32_t FormBanusiInfoHeight = 0;
    int32_t FormBanusiInfoWidth = 0;
    int32_t FormSeisansyaInfoHeight = 0;
    int32_t FormSeisansyaInfoWidth = 0;
    int32_t FormSankuDataColNameWidth = 0;
    int32_t FormSankuDataColSexWidth = 0;
    int32_t FormSankuDataColJRAEntryWidth = 0;
    int32_t FormSankuDataColZaikyuWidth = 0;
    int32_t FormSankuDataColTozaiWidth = 0;
    int32_t FormSankuDataColPriceWidth = 0;
    int32_t FormSankuDataColBAgeWidth = 0;
    int32_t FormSankuDataColAgeWidth = 0;
    int32_t FormSankuDataColSijyoWidth = 0;
    int32_t FormSankuDataColKeiroWidth = 0;
    int32_t FormSankuDataColBirthDateWidth = 0;
    int32_t FormSankuDataColSankuSyokinWidth = 0;
    int32_t FormSankuDataColSyubobaWidth = 0;
    int32_t FormSankuDataColFFatherWidth = 0;
    int32_t FormSankuDataColMotherWidth = 0;
    int32_t FormSankuDataColMFatheWidth = 0;
    int32_t FormSankuDataColSeisansyaWidth = 0;
    int32_t FormSankuDataColBanusiWidth = 0;
    int32_t FormSankuDataColChokyosiWidth = 0;
    int32_t FormSankuDataColMAgeWidth = 0;
    int32_t FormSankuDataColMAwardWidth = 0;
    int32_t FormSankuDataColBrAvgWidth = 0;
    int32_t FormSankuDataColBrMaxWidth = 0;
    int32_t FormSankuDataColKinsinAvgWidth = 0;
    int32_t FormSankuDataColKinsinMaxWidth = 0;
    int32_t FormSankuDataColMMotikomiWidth = 0;
    int32_t FormSankuDataColMTourokuWidth = 0;
    int32_t FormSankuDataColInbreedWidth = 0;
    int32_t FormSankuDataColKeitoWidth = 0;
    int32_t FormRaceIchiranColDateWidth = 0;
    int32_t FormRaceIchiranColJomeiWidth = 0;
    int32_t FormRaceIchiranColRaceNoWidth = 0;
    int32_t FormRaceIchiranColHassoWidth = 0;
    int32_t FormRaceIchiranColRaceNameWidth = 0;
    int32_t FormRaceIchiranColShubetsuWidth = 0;
    int32_t FormRaceIchiranColJokenWidth = 0;
    int32_t FormRaceIchiranColTosuWidth = 0;
    int32_t FormRaceIchiranColTrackWidth = 0;
    int32_t FormRaceIchiranColKyoriWidth = 0;
    int32_t FormRaceIchiranColKachiumaWidth = 0;
    int32_t FormKyosobaInfoColDateWidth = 0;
    int32_t FormKyosobaInfoColJikokuWidth = 0;
    int32_t FormKyosobaInfoColBasyoWidth = 0;
    int32_t FormKyosobaInfoColTimeWidth = 0;
    int32_t FormKyosobaInfoColRap4Width = 0;
    int32_t FormKyosobaInfoColRap3Width = 0;
    int32_t FormKyosobaInfoColRap2Width = 0;
    int32_t FormKyosobaInfoColRap1Width = 0;
    int32_t FormKyosobaSeisekiColRaceDateWidth = 0;
    int32_t FormKyosobaSeisekiColKaisaiWidth = 0;
    int32_t FormKyosobaSeisekiColRaceNumWidth = 0;
    int32_t FormKyosobaSeisekiColRaceMeiWidth = 0;
    int32_t FormKyosobaSeisekiColShubetsuWidth = 0;
    int32_t FormKyosobaSeisekiColJokenWidth = 0;
    int32_t FormKyosobaSeisekiColTosuWidth = 0;
    int32_t FormKyosobaSeisekiColUmabanWidth = 0;
    int32_t FormKyosobaSeisekiColNinkiWidth = 0;
    int32_t FormKyosobaSeisekiColCyakuWidth = 0;
    int32_t FormKyosobaSeisekiColKisyuWidth = 0;
    int32_t FormKyosobaSeisekiColChokyosiWidth = 0;
    int32_t FormKyosobaSeisekiColAgeWidth = 0;
    int32_t FormKyosobaSeisekiColKinryoWidth = 0;
    int32_t FormKyosobaSeisekiColTrackWidth = 0;
    int32_t FormKyosobaSeisekiColKyoriWidth = 0;
    int32_t FormKyosobaSeisekiColJyotaiWidth = 0;
    int32_t FormKyosobaSeisekiColRaceTimeWidth = 0;
    int32_t FormKyosobaSeisekiColChakusaWidth = 0;
    int32_t FormKyosobaSeisekiColTukajunWidth = 0;
    int32_t FormKyosobaSeisekiColA3FWidth = 0;
    int32_t FormKyosobaSeisekiColTaijuWidth = 0;
    int32_t FormKyosobaSeisekiColOddsWidth = 0;
    int32_t FormKyosobaSeisekiColSyokinWidth = 0;
    int32_t FormKyosobaSeisekiColTenkoWidth = 0;
    int32_t FormKyosobaSeisekiCol12ChakubaWidth = 0;
    int32_t FormKyosobaBrotherColBameiWidth = 0;
    int32_t FormKyosobaBrotherColSexWidth = 0;
    int32_t FormKyosobaBrotherColAgeWidth = 0;
    int32_t FormKyosobaBrotherColZaikyuWidth = 0;
    int32_t FormKyosobaBrotherColJRAEntryWidth = 0;
    int32_t FormKyosobaBrotherColChokyosiWidth = 0;
    int32_t FormKyosobaBrotherColSyoukinWidth = 0;
    int32_t FormKyosobaBrotherColKeiroWidth = 0;
    int32_t FormKyosobaBrotherColFatheWidth = 0;
    int32_t FormKyosobaBrotherColMotherWidth = 0;
    int32_t FormKyosobaBrotherColBanusiWidth = 0;
    int32_t FormKyosobaBrotherColBreederWidth = 0;
    int32_t FormKyosobaBrotherColBirthDateWidth = 0;
    int32_t FormKyosobaKinsinColBameiWidth = 0;
    int32_t FormKyosobaKinsinColSexWidth = 0;
    int32_t FormKyosobaKinsinColAgeWidth = 0;
    int32_t FormKyosobaKinsinColZaikyuWidth = 0;
    int32_t FormKyosobaKinsinColJRAEntryWidth = 0;
    int32_t FormKyosobaKinsinColChokyosiWidth = 0;
    int32_t FormKyosobaKinsinColSyoukinWidth = 0;
    int32_t FormKyosobaKinsinColKeiroWidth = 0;
    int32_t FormKyosobaKinsinColFatheWidth = 0;
    int32_t FormKyosobaKinsinColMotherWidth = 0;
    int32_t FormKyosobaKinsinColBanusiWidth = 0;
    int32_t FormKyosobaKinsinColBreederWidth = 0;
    int32_t FormKyosobaKinsinColBirthDateWidth = 0;
    int32_t FormRaceResultMainColYearWidth = 0;
    int32_t FormRaceResultMainColMonthWidth = 0;
    int32_t FormRaceResultMainColDayWidth = 0;
    int32_t FormRaceResultMainColCourceNameWidth = 0;
    int32_t FormRaceResultMainColRaceNum = 0;
    int32_t FormRaceResultMainColRaceNameWidth = 0;
    int32_t FormRaceResultMainColTrackWidth = 0;
    int32_t FormRaceResultMainColGradeWidth = 0;
    int32_t FormRaceResultMainColRaceWeightWidth = 0;
    int32_t FormRaceResultMainColRaceClassWidth = 0;
    int32_t FormRaceResultMainColRaceJokenWidth = 0;
    int32_t FormRaceResultMainColRaceCodeWidth = 0;
    int32_t FormRaceResultMainColDistanceWidth = 0;
    int32_t FormRaceResultMainColBabaWidth = 0;
    int32_t FormRaceResultMainColSuibunWidth = 0;
    int32_t FormRaceResultMainColWeatherWidth = 0;
    int32_t FormRaceResultMainColHorseNumWidth = 0;
    int32_t FormRaceResultMainColWakubanWidth = 0;
    int32_t FormRaceResultMainColUmabanWidth = 0;
    int32_t FormRaceResultMainColHorseNameWidth = 0;
    int32_t FormRaceResultMainColTozaiWidth = 0;
    int32_t FormRaceResultMainColKisyuWidth = 0;
    int32_t FormRaceResultMainColChokyosiWidth = 0;
    int32_t FormRaceResultMainColBanusiWidth = 0;
    int32_t FormRaceResultMainColSeisansyaWidth = 0;
    int32_t FormRaceResultMainColBirthYearWidth = 0;
    int32_t FormRaceResultMainColBirthMonthWidth = 0;
    int32_t FormRaceResultMainColAgeWidth = 0;
    int32_t FormRaceResultMainColSexWidth = 0;
    int32_t FormRaceResultMainColKeiroWidth = 0;
    int32_t FormRaceResultMainColFatherNameWidth = 0;
    int32_t FormRaceResultMainColMotherNameWidth = 0;
    int32_t FormRaceResultMainColFFatherNameWidth = 0;
    int32_t FormRaceResultMainColMFatherNameWidth = 0;
    int32_t FormRaceResultMainColOddsWidth = 0;
    int32_t FormRaceResultMainColPopularWidth = 0;
    int32_t FormRaceResultMainColRankZensoWidth = 0;
    int32_t FormRaceResultMainColRankWidth = 0;
    int32_t FormRaceResultMainColHonsyokinWidth = 0;
    int32_t FormRaceResultMainColFukasyokinWidth = 0;
    int32_t FormRaceResultMainColHorseKinryoWidth = 0;
    int32_t FormRaceResultMainColHorseWeightWidth = 0;
    int32_t FormRaceResultMainColKyakusituWidth = 0;
    int32_t FormRaceResultMainColIjoWidth = 0;
    int32_t FormRaceResultMainColTimeWidth = 0;
    int32_t FormRaceResultMainCol3FWidth = 0;
    int32_t FormRaceResultMainCol1CournerWidth = 0;
    int32_t FormRaceResultMainCol2CournerWidth = 0;
    int32_t FormRaceResultMainCol3CournerWidth = 0;
    int32_t FormRaceResultMainCol4CournerWidth = 0;
    int32_t FormShushiKanriHeight = 0;
    int32_t FormShushiKanriWidth = 0;

    // [Latest]
    std::string SearchSankuJokenYear;         // CP932
    std::string SearchSankuJokenHorseName;    // CP932
    std::string SearchSankuJokenFatherName;   // CP932
    std::string SearchSankuJokenFFatherName;  // CP932
    std::string SearchSankuJokenMotherName;   // CP932
    std::string SearchSankuJokenMFatherName;  // CP932
    std::string SearchSankuJokenBirthMonth1;  // CP932
    std::string SearchSankuJokenBirthMonth2;  // CP932
    std::string SearchSankuJokenKeito;        // CP932
    std::string SearchSankuJokenInbreedBamei; // CP932
    std::string SearchSankuJokenSankuSyoukin; // CP932
    std::string SearchSankuJokenBanusi;       // CP932
    std::string SearchSankuJokenSeisansya;    // CP932
    std::string SearchSankuJokenChokyosi;     // CP932
    std::string SearchSankuJokenSijyo;        // CP932
    std::string SearchSankuJokenPrice;        // CP932
    std::string SearchSankuJokenRap;          // CP932
    std::string SearchSankuJokenTime;         // CP932
    std::string SearchSankuJokenRenzokuTime;  // CP932
    std::string SearchSankuJokenHahaBarei1;   // CP932
    std::string SearchSankuJokenHahaBarei2;   // CP932
    std::string SearchSankuJokenHahaSyoukin;  // CP932
    std::string SearchSankuJokenBrAvg;        // CP932
    std::string SearchSankuJokenBrMax;        // CP932
    std::string SearchSankuJokenKinsinAvg;    // CP932
    std::string SearchSankuJokenKinsinMax;    // CP932
    bool SearchSankuJokenZenSedai = false;
    bool SearchSankuJokenJRAEntry = false;
    bool SearchSankuJokenBameiCmp = false;
    bool SearchSankuJokenBirthMonthRange = false;
    bool SearchSankuJokenBanei = false;
    bool SearchSankuJokenShowInbreed = false;
    bool SearchSankuJokenShowOutbreed = false;
    bool SearchSankuJokenNyukyu = false;
    bool SearchSankuJokenHanro = false;
    bool SearchSankuJokenKasokuFurlong = false;
    bool SearchSankuJokenHahaBareiRange = false;
    bool SearchSankuJokenBrNasi = false;
    bool SearchSankuJokenBrSelf = false;
    bool SearchSankuJokenBrNotRaceHorse = false;
    int32_t SearchSankuJokenSexIndex = 0;
    int32_t SearchSankuJokenKeiroIndex = 0;
    int32_t SearchSankuJokenTozaiIndex = 0;
    int32_t SearchSankuJokenInbreedF1Index = 0;
    int32_t SearchSankuJokenInbreedF2Index = 0;
    int32_t SearchSankuJokenInbreedM1Index = 0;
    int32_t SearchSankuJokenInbreedM2Index = 0;
    int32_t SearchSankuJokenAgeIndex = 0;
    int32_t SearchSankuJokenFurlongIndex = 0;
    int32_t SearchSankuJokenRenzokuFurlongIndex = 0;
    int32_t SearchSankuJokenKasokuFurlongIndex = 0;
    int32_t SearchSankuJokenHahaMotikomiIndex = 0;
    int32_t SearchSankuJokenTourokuUmuIndex = 0;
    std::string SearchRaceJokenJoArea;      // CP932
    std::string SearchRaceJokenKaiji;       // CP932
    std::string SearchRaceJokenNichiji;     // CP932
    std::string SearchRaceJokenRaceNo1;     // CP932
    std::string SearchRaceJokenRaceNo2;     // CP932
    std::string SearchRaceJokenYY1;         // CP932
    std::string SearchRaceJokenMM1;         // CP932
    std::string SearchRaceJokenDD1;         // CP932
    std::string SearchRaceJokenYY2;         // CP932
    std::string SearchRaceJokenMM2;         // CP932
    std::string SearchRaceJokenDD2;         // CP932
    std::string SearchRaceJokenKyosomei;    // CP932
    std::string SearchRaceJokenKyori1;      // CP932
    std::string SearchRaceJokenKyori2;      // CP932
    std::string SearchRaceJokenTosu1;       // CP932
    std::string SearchRaceJokenTosu2;       // CP932
    std::string SearchRaceJokenTansho1;     // CP932
    std::string SearchRaceJokenTansho2;     // CP932
    std::string SearchRaceJokenFukusho1;    // CP932
    std::string SearchRaceJokenFukusho2;    // CP932
    std::string SearchRaceJokenWakuren1;    // CP932
    std::string SearchRaceJokenWakuren2;    // CP932
    std::string SearchRaceJokenUmaren1;     // CP932
    std::string SearchRaceJokenUmaren2;     // CP932
    std::string SearchRaceJokenWide1;       // CP932
    std::string SearchRaceJokenWide2;       // CP932
    std::string SearchRaceJokenUmatan1;     // CP932
    std::string SearchRaceJokenUmatan2;     // CP932
    std::string SearchRaceJokenSanrenpuku1; // CP932
    std::string SearchRaceJokenSanrenpuku2; // CP932
    std::string SearchRaceJokenSanrentan1;  // CP932
    std::string SearchRaceJokenSanrentan2;  // CP932
    bool SearchRaceJokenJo01 = false;
    bool SearchRaceJokenJo02 = false;
    bool SearchRaceJokenJo03 = false;
    bool SearchRaceJokenJo04 = false;
    bool SearchRaceJokenJo05 = false;
    bool SearchRaceJokenJo06 = false;
    bool SearchRaceJokenJo07 = false;
    bool SearchRaceJokenJo08 = false;
    bool SearchRaceJokenJo09 = false;
    bool SearchRaceJokenJo10 = false;
    bool SearchRaceJokenJo30 = false;
    bool SearchRaceJokenJo34 = false;
    bool SearchRaceJokenJo35 = false;
    bool SearchRaceJokenJo36 = false;
    bool SearchRaceJokenJo40 = false;
    bool SearchRaceJokenJo42 = false;
    bool SearchRaceJokenJo43 = false;
    bool SearchRaceJokenJo44 = false;
    bool SearchRaceJokenJo45 = false;
    bool SearchRaceJokenJo46 = false;
    bool SearchRaceJokenJo47 = false;
    bool SearchRaceJokenJo48 = false;
    bool SearchRaceJokenJo50 = false;
    bool SearchRaceJokenJo51 = false;
    bool SearchRaceJokenJo53 = false;
    bool SearchRaceJokenJo54 = false;
    bool SearchRaceJokenJo55 = false;
    bool SearchRaceJokenJo56 = false;
    bool SearchRaceJokenJo58 = false;
    bool SearchRaceJokenJo81 = false;
    bool SearchRaceJokenJo82 = false;
    bool SearchRaceJokenJo83 = false;
    bool SearchRaceJokenJo84 = false;
    bool SearchRaceJokenRaceNoRange = false;
    bool SearchRaceJokenYMDRange = false;
    bool SearchRaceJokenKyosomeiKanzenIcchi = false;
    bool SearchRaceJokenJRAOnly = false;
    bool SearchRaceJokenNAROnly = false;
    bool SearchRaceJokenTrackDetail = false;
    bool SearchRaceJokenKyoriRange = false;
    bool SearchRaceJokenTosuRange = false;
    bool SearchRaceJokenTanshoRange = false;
    bool SearchRaceJokenFukushoRange = false;
    bool SearchRaceJokenWakurenRange = false;
    bool SearchRaceJokenUmarenRange = false;
    bool SearchRaceJokenWideRange = false;
    bool SearchRaceJokenUmatanRange = false;
    bool SearchRaceJokenSanrenpukuRange = false;
    bool SearchRaceJokenSanrentanRange = false;
    int32_t SearchRaceJokenGradeIndex = 0;
    int32_t SearchRaceJokenJyuryoIndex = 0;
    int32_t SearchRaceJokenSyubetuIndex = 0;
    int32_t SearchRaceJokenJokenIndex = 0;
    int32_t SearchRaceJokenTrackIndex = 0;
    int32_t SearchRaceJokenBabaJotaiIndex1 = 0;
    int32_t SearchRaceJokenBabaJotaiIndex2 = 0;
    int32_t SearchRaceJokenWeatherIndex = 0;
    int32_t SearchRaceJokenKigoNAR1Index = 0;
    int32_t SearchRaceJokenKigoNAR2Index = 0;
    int32_t SearchRaceJokenKigoNAR3Index = 0;
    int32_t SearchRaceJokenKigoBanei1Index = 0;
    int32_t SearchRaceJokenKigoBanei2Index = 0;
    int32_t SearchRaceJokenKigoBanei3Index = 0;
    std::string SearchRaceResultJokenYY1;         // CP932
    std::string SearchRaceResultJokenMM1;         // CP932
    std::string SearchRaceResultJokenDD1;         // CP932
    std::string SearchRaceResultJokenYY2;         // CP932
    std::string SearchRaceResultJokenMM2;         // CP932
    std::string SearchRaceResultJokenDD2;         // CP932
    std::string SearchRaceResultJokenJoArea;      // CP932
    std::string SearchRaceResultJokenRaceNo1;     // CP932
    std::string SearchRaceResultJokenRaceNo2;     // CP932
    std::string SearchRaceResultJokenKyosomei;    // CP932
    std::string SearchRaceResultJokenKyori1;      // CP932
    std::string SearchRaceResultJokenKyori2;      // CP932
    std::string SearchRaceResultJokenTosu1;       // CP932
    std::string SearchRaceResultJokenTosu2;       // CP932
    std::string SearchRaceResultJokenBanusi;      // CP932
    std::string SearchRaceResultJokenSeisansya;   // CP932
    std::string SearchRaceResultJokenChokyosi;    // CP932
    std::string SearchRaceResultJokenKisyu;       // CP932
    std::string SearchRaceResultJokenBirthYear1;  // CP932
    std::string SearchRaceResultJokenBirthYear2;  // CP932
    std::string SearchRaceResultJokenAge1;        // CP932
    std::string SearchRaceResultJokenAge2;        // CP932
    std::string SearchRaceResultJokenBirthMonth1; // CP932
    std::string SearchRaceResultJokenBirthMonth2; // CP932
    std::string SearchRaceResultJokenKeito;       // CP932
    std::string SearchRaceResultJokenFatherName;  // CP932
    std::string SearchRaceResultJokenMotherName;  // CP932
    std::string SearchRaceResultJokenFFatherName; // CP932
    std::string SearchRaceResultJokenMFatherName; // CP932
    std::string SearchRaceResultJokenOdds1;       // CP932
    std::string SearchRaceResultJokenOdds1_2;     // CP932
    std::string SearchRaceResultJokenOdds2;       // CP932
    std::string SearchRaceResultJokenOdds2_2;     // CP932
    std::string SearchRaceResultJokenPopular1;    // CP932
    std::string SearchRaceResultJokenPopular2;    // CP932
    std::string SearchRaceResultJokenRank1;       // CP932
    std::string SearchRaceResultJokenRank2;       // CP932
    std::string SearchRaceResultJokenWakuBan1;    // CP932
    std::string SearchRaceResultJokenWakuBan2;    // CP932
    std::string SearchRaceResultJokenUmaBan1;     // CP932
    std::string SearchRaceResultJokenUmaBan2;     // CP932
    std::string SearchRaceResultJokenBatai1;      // CP932
    std::string SearchRaceResultJokenBatai2;      // CP932
    std::string SearchRaceResultJokenTime1_m;     // CP932
    std::string SearchRaceResultJokentTime1_s;    // CP932
    std::string SearchRaceResultJokenTime1_mm;    // CP932
    std::string SearchRaceResultJokenTime2_m;     // CP932
    std::string SearchRaceResultJokentTime2_s;    // CP932
    std::string SearchRaceResultJokenTime2_mm;    // CP932
    std::string SearchRaceResultJoken3F1_s;       // CP932
    std::string SearchRaceResultJoken3F1_mm;      // CP932
    std::string SearchRaceResultJoken3F2_s;       // CP932
    std::string SearchRaceResultJoken3F2_mm;      // CP932
    std::string SearchRaceResultJoken1Corner1;    // CP932
    std::string SearchRaceResultJoken1Corner2;    // CP932
    std::string SearchRaceResultJoken2Corner1;    // CP932
    std::string SearchRaceResultJoken2Corner2;    // CP932
    std::string SearchRaceResultJoken3Corner1;    // CP932
    std::string SearchRaceResultJoken3Corner2;    // CP932
    std::string SearchRaceResultJoken4Corner1;    // CP932
    std::string SearchRaceResultJoken4Corner2;    // CP932
    std::string SearchRaceResultJokentansyo1;     // CP932
    std::string SearchRaceResultJokentansyo2;     // CP932
    std::string SearchRaceResultJokenFukusyo1;    // CP932
    std::string SearchRaceResultJokenFukusyo2;    // CP932
    std::string SearchRaceResultJokenWakuren1;    // CP932
    std::string SearchRaceResultJokenWakuren2;    // CP932
    std::string SearchRaceResultJokenUmaren1;     // CP932
    std::string SearchRaceResultJokenUmaren2;     // CP932
    std::string SearchRaceResultJokenWide1;       // CP932
    std::string SearchRaceResultJokenWide2;       // CP932
    std::string SearchRaceResultJokenUmatan1;     // CP932
    std::string SearchRaceResultJokenUmatan2;     // CP932
    std::string SearchRaceResultJoken3RenPuku1;   // CP932
    std::string SearchRaceResultJoken3RenPuku2;   // CP932
    std::string SearchRaceResultJoken3RenTan1;    // CP932
    std::string SearchRaceResultJoken3RenTan2;    // CP932
    bool SearchRaceResultJokenJo01 = false;
    bool SearchRaceResultJokenJo02 = false;
    bool SearchRaceResultJokenJo03 = false;
    bool SearchRaceResultJokenJo04 = false;
    bool SearchRaceResultJokenJo05 = false;
    bool SearchRaceResultJokenJo06 = false;
    bool SearchRaceResultJokenJo07 = false;
    bool SearchRaceResultJokenJo08 = false;
    bool SearchRaceResultJokenJo09 = false;
    bool SearchRaceResultJokenJo10 = false;
    bool SearchRaceResultJokenJo30 = false;
    bool SearchRaceResultJokenJo34 = false;
    bool SearchRaceResultJokenJo35 = false;
    bool SearchRaceResultJokenJo36 = false;
    bool SearchRaceResultJokenJo40 = false;
    bool SearchRaceResultJokenJo42 = false;
    bool SearchRaceResultJokenJo43 = false;
    bool SearchRaceResultJokenJo44 = false;
    bool SearchRaceResultJokenJo45 = false;
    bool SearchRaceResultJokenJo46 = false;
    bool SearchRaceResultJokenJo47 = false;
    bool SearchRaceResultJokenJo48 = false;
    bool SearchRaceResultJokenJo50 = false;
    bool SearchRaceResultJokenJo51 = false;
    bool SearchRaceResultJokenJo53 = false;
    bool SearchRaceResultJokenJo54 = false;
    bool SearchRaceResultJokenJo55 = false;
    bool SearchRaceResultJokenJo56 = false;
    bool SearchRaceResultJokenJo58 = false;
    bool SearchRaceResultJokenJo81 = false;
    bool SearchRaceResultJokenJo82 = false;
    bool SearchRaceResultJokenJo83 = false;
    bool SearchRaceResultJokenJo84 = false;
    bool SearchRaceResultJokenYMDRange = false;
    bool SearchRaceResultJokenRaceNoRange = false;
    bool SearchRaceResultJokenJRAOnly = false;
    bool SearchRaceResultJokenNAROnly = false;
    bool SearchRaceResultJokenKyosomeiKanzenIcchi = false;
    bool SearchRaceResultJokenTrackDetail = false;
    bool SearchRaceResultJokenKyoriRange = false;
    bool SearchRaceResultJokenTosuRange = false;
    bool SearchRaceResultJokenBirthYearRange = false;
    bool SearchRaceResultJokenAgeRange = false;
    bool SearchRaceResultJokenBirthMonthRange = false;
    bool SearchRaceResultJokenOddsRange = false;
    bool SearchRaceResultJokenPopularRange = false;
    bool SearchRaceResultJokenRankRange = false;
    bool SearchRaceResultJokenWakuBanRange = false;
    bool SearchRaceResultJokenUmaBanRange = false;
    bool SearchRaceResultJokenBataiRange = false;
    bool SearchRaceResultJokenTimeRange = false;
    bool SearchRaceResultJoken3FRange = false;
    bool SearchRaceResultJoken1CornerRange = false;
    bool SearchRaceResultJoken2CornerRange = false;
    bool SearchRaceResultJoken3CornerRange = false;
    bool SearchRaceResultJoken4CornerRange = false;
    bool SearchRaceResultJokentansyoRange = false;
    bool SearchRaceResultJokenFukusyoRange = false;
    bool SearchRaceResultJokenWakurenRange = false;
    bool SearchRaceResultJokenUmarenRange = false;
    bool SearchRaceResultJokenWideRange = false;
    bool SearchRaceResultJokenUmatanRange = false;
    bool SearchRaceResultJoken3RenPukuRange = false;
    bool SearchRaceResultJoken3RenTanRange = false;
    int32_t SearchRaceResultJokenGradeIndex = 0;
    int32_t SearchRaceResultJokenJyuryoIndex = 0;
    int32_t SearchRaceResultJokenSyubetuIndex = 0;
    int32_t SearchRaceResultJokenJokenIndex = 0;
    int32_t SearchRaceResultJokenKigoNAR1Index = 0;
    int32_t SearchRaceResultJokenKigoNAR2Index = 0;
    int32_t SearchRaceResultJokenKigoNAR3Index = 0;
    int32_t SearchRaceResultJokenKigoBanei1Index = 0;
    int32_t SearchRaceResultJokenKigoBanei2Index = 0;
    int32_t SearchRaceResultJokenKigoBanei3Index = 0;
    int32_t SearchRaceResultJokenTrackIndex = 0;
    int32_t SearchRaceResultJokenBabaJotaiIndex1 = 0;
    int32_t SearchRaceResultJokenBabaJotaiIndex2 = 0;
    int32_t SearchRaceResultJokenWeatherIndex = 0;
    int32_t SearchRaceResultJokenTozaiIndex = 0;
    int32_t SearchRaceResultJokenSexIndex = 0;
    int32_t SearchRaceResultJokenKeiroIndex = 0;
    int32_t SearchRaceResultJokenKyakusituIndex = 0;
    TSortInfo CatSortInfo[8];
    TSortInfo SumSortInfo[4];

    // [ColWidths]
    uint16_t ColShushiKanriDetailUkeNo = 0;
    uint16_t ColShushiKanriDetailTime = 0;
    uint16_t ColShushiKanriDetailJomei = 0;
    uint16_t ColShushiKanriDetailRaceNo = 0;
    uint16_t ColShushiKanriDetailKaime = 0;
    uint16_t ColShushiKanriDetailTensu = 0;
    uint16_t ColShushiKanriDetailTanka = 0;
    uint16_t ColShushiKanriDetailKonyuKingaku = 0;
    uint16_t ColShushiKanriDetailTekichu = 0;
    uint16_t ColShushiKanriDetailHaraimodoshiKingaku = 0;
    uint16_t ColShushiKanriDetailHenkanKingaku = 0;
    uint16_t ColShushiKanriDetailBetShushi = 0;

    // [CustomSetting]
    uint16_t ShushiKanriRaceHeight = 0;
    int32_t DenmaCellDspCount = 0;
    double SeisekiKyakusitu1 = 0.0;
    double SeisekiKyakusitu2 = 0.0;
    double SeisekiKyakusitu3 = 0.0;

    // [Ipat]
    bool AutoZandakaKanri = false;
    int64_t IpatLatestKaishiKingaku = 0;
    int64_t IpatLatestKonyuKingaku = 0;
    int64_t IpatLatestHaraimodoshiKingaku = 0;
    int64_t IpatLatestGendogaku = 0;
    int32_t IpatLatestKonyuKanouKensu = 0;
    std::string IpatLatestUpdateTime;
    double IpatLatestKanriDate = 0.0; // date, days since 1899-12-30

    // [NAR]
    int64_t NARLatestKaishiKingaku = 0;
    int64_t NARLatestKonyuKingaku = 0;
    int64_t NARLatestHaraimodoshiKingaku = 0;
    int64_t NARLatestGendogaku = 0;
    int32_t NARLatestKonyuKanouKensu = 0;
    std::string NARLatestUpdateTime;
    double NARLatestKanriDate = 0.0; // date, days since 1899-12-30

private:
    std::time_t Now() const;
    std::vector<std::string> ReadAccountItemsFromStores(const std::string& valueName, bool fillSecrets);

    std::unique_ptr<TKeyStore> FKeyStore;
    std::unique_ptr<TSecretStore> FSecretStore;
    TClock FClock;
    bool FSaveFailed = false; // the last save was not made durable
    // The window size fields whose keys the file did not hold when it was read, with
    // their defaults.
    std::map<const int32_t*, int32_t> FUnheldSizes;
};

extern TConfig* Config;

// The comma text of the account values: items separated by commas, or outside quotes
// by blanks; an item in double quotes keeps blanks and commas, "" standing for one
// quote; an empty text has no items.
std::vector<std::string> CommaTextSplit(std::string_view text);
// Quotes an item that holds a blank, a control character, a comma or a quote.
std::string CommaTextJoin(const std::vector<std::string>& items);

// Day numbers counted from 1899-12-30, local time.
double DateTimeFromTime(std::time_t t);
std::string FormatConfigDate(double date);
// "yyyy/mm/dd" with an optional " hh:nn[:ss]"; false for anything else.
bool ParseConfigDate(std::string_view text, double& date);
