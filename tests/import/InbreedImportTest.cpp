/*
 * Runs an import of the sample feed through the link fixture and checks the name-list files it
 * writes or leaves alone. PrepareLists must come before RunSabun: it fixes the year and routes
 * warnings and stop-button states out of the view. Each test can then hook OnLine to tie those
 * states, or a stop request, to a log line.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UnitGeneral.h"
#include "import/ClassInbreed.h"
#include "import/JVLinkTestSupport.h"
#include "store/StoreLayout.h"

namespace fs = std::filesystem;

namespace {

const char* const ListFiles[] = {TInbreed::InbreedFile, TInbreed::FatherFile, TInbreed::FFatherFile,
                                 TInbreed::MFatherFile, TInbreed::BanusiFile, TInbreed::SeisansyaFile,
                                 TInbreed::ChokyosiFile};

// The sample feed is of the week-end of 2024-01-06: the lists are built as in that year (its three-year-olds were born
// in 2021).
void PrepareLists(TJVLinkFixture& fx, std::vector<bool>& stopStates)
{
    fx.Import->Inbreed().SetCurrentYear(2024);
    TJVImportView v;
    // Both callbacks capture by reference, so the fixture and the caller's vector must last as
    // long as the import may call them.
    v.Warning = [&fx](const std::string& text) { fx.Warnings.push_back(text); };
    v.StopEnabled = [&stopStates](bool enabled) { stopStates.push_back(enabled); };
    fx.Import->SetView(v);
}

} // namespace

TEST(InbreedImport, TickedImportWritesTheSevenListsWithTheStopButtonOff)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    TJVLinkFixture fx;
    std::vector<bool> stop;
    PrepareLists(fx, stop);
    // Can only turn false, and stays true if no such line is logged; the search for the chain
    // below rules that out.
    bool stopOffWhileBuilding = true;
    fx.OnLine = [&](const std::string& line) {
        if (line.rfind("> ", 0) == 0 && line.find("テキストファイル作成中") != std::string::npos)
            stopOffWhileBuilding = stopOffWhileBuilding && !stop.empty() && !stop.back();
    };
    fx.RunSabun();

    const std::vector<std::string> chain = {"", "> インブリードテキストファイル作成中",
                                            "> 父・父父・母父テキストファイル作成中",
                                            "> 馬主・生産者・調教師テキストファイル作成中"};
    // std::search wants the four lines adjacent, the blank one first, so a line logged in between
    // fails the test.
    const auto at = std::search(fx.Lines.begin(), fx.Lines.end(), chain.begin(), chain.end());
    EXPECT_NE(at, fx.Lines.end()) << "the chain's lines in order";
    EXPECT_TRUE(stopOffWhileBuilding);
    for (const char* f : ListFiles)
        EXPECT_TRUE(fs::exists(TInbreed::ComboBoxPath(f))) << f;
    // The feed's close-bred horses give crosses; every list has names.
    for (const char* f : ListFiles)
        EXPECT_FALSE(TInbreed::ReadNameList(f).empty()) << f;

    // The feed's pedigrees: crosses on both sides, crosses only through another cross,
    // and horses with more than a dozen.
    int most = 0;
    bool bothSides = false, derived = false;
    TInbreed in(fx.Rs.get());
    for (const auto& e : fs::directory_iterator(fx.Folder / "Data/SK1")) {
        const std::string bytes = TStoreFixture::ReadFile(e.path().string());
        for (std::size_t at = 0; at + StoreWidth::SK <= bytes.size(); at += StoreWidth::SK) {
            const int n = in.FindInbreeds(std::string_view(bytes).substr(at, StoreWidth::SK));
            most = std::max(most, n);
            for (int i = 1; i <= n; ++i) {
                // These bytes are the Shift_JIS "×" that joins the sire's and the dam's
                // generations, as in 2×2; a one-sided cross has only "+".
                bothSides = bothSides || in.CrossLine(i).find("\x81\x7E") != std::string::npos;
                // A cross with a CrossLine but an empty InbreedLine was dropped as derived from
                // another.
                derived = derived || in.InbreedLine(i).empty();
            }
        }
    }
    EXPECT_GT(most, 12);
    EXPECT_TRUE(bothSides);
    EXPECT_TRUE(derived);
}

TEST(InbreedImport, UntickedOrStoppedImportLeavesTheListsAlone)
{
    if (SampleJVFeed().empty()) GTEST_SKIP() << "hoofgen is not built";
    for (bool stopped : {false, true}) {
        TJVLinkFixture fx;
        std::vector<bool> stop;
        PrepareLists(fx, stop);
        EnsureFileExists(TInbreed::ComboBoxPath(TInbreed::FatherFile));
        // The stopped round keeps the lists ticked, so only the stop can prevent them; the other
        // round unticks them and runs through.
        fx.Import->MakeFile = stopped;
        if (stopped)
            fx.OnLine = [&](const std::string& line) {
                if (line.rfind("> UMDW", 0) == 0) fx.Import->Stop();
            };
        fx.RunSabun();
        EXPECT_FALSE(fx.LoggedPart("テキストファイル作成中")) << stopped;
        // The list created empty beforehand must still be empty, and one that never existed must
        // not appear.
        EXPECT_EQ(TStoreFixture::ReadFile(TInbreed::ComboBoxPath(TInbreed::FatherFile)), "") << stopped;
        EXPECT_FALSE(fs::exists(TInbreed::ComboBoxPath(TInbreed::InbreedFile))) << stopped;
    }
}
