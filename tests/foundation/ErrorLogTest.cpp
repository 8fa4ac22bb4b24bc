/*
 * Checks when an error log reaches the disk and when it puts up message boxes. Every test makes a
 * temporary program folder before its log, and two of them read the file back as raw bytes to
 * compare text and line ends. Boxes go through one handler shared by all logs, which BoxRecorder
 * replaces with a list for as long as it lives.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "foundation/ClassErrorLog.h"
#include "support/TempProgramFolder.h"

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct BoxRecorder
{
    std::vector<std::string> boxes;
    BoxRecorder()
    {
        // The handler holds this recorder's address, so the recorder must outlive its use; the
        // destructor takes the handler out again.
        TErrorLog::SetMessageBoxHandler([this](const std::string& t) { boxes.push_back(t); });
    }
    ~BoxRecorder() { TErrorLog::SetMessageBoxHandler(nullptr); }
};

} // namespace

TEST(ErrorLog, RunWithoutErrorBlockLeavesNoFile)
{
    TTempProgramFolder folder;
    std::string file;
    {
        TErrorLog log;
        log.WriteLog("plain");
        log.WriteTagged("メインフォーム", "「環境設定」起動");
        // The name is fetched while the log lives, since the check comes after its destruction.
        file = log.GetLogFileName();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ErrorLog, ErrorBlockWritesRunEntriesAndLaterRunsAppend)
{
    TTempProgramFolder folder;
    BoxRecorder boxes;
    std::string file;
    {
        TErrorLog log;
        log.SetShowMessage(false);
        // This entry precedes the error yet is expected in the file, so a run's earlier entries
        // must be kept until an error writes them out.
        log.WriteTagged("メインフォーム", "「環境設定」起動");
        log.WriteError(-999, "TfrmMain.FormCreate", "", "");
        file = log.GetLogFileName();
        // Write-through: the file exists before the log is freed.
        EXPECT_TRUE(std::filesystem::exists(file));
        log.WriteLog("after");
    }
    EXPECT_TRUE(boxes.boxes.empty());
    std::string text = ReadAll(file);
    EXPECT_NE(text.find("[メインフォーム] 「環境設定」起動\n"), std::string::npos);
    EXPECT_NE(text.find(" エラー : -999\n処理 : TfrmMain.FormCreate\n内容 : \n詳細 : \n"), std::string::npos);
    EXPECT_NE(text.find(" after\n"), std::string::npos);
    // "/Log/Log" is 8 of the last 20 characters; the other 12 are compared with themselves and
    // stay free.
    EXPECT_EQ(file.substr(file.size() - 20, 20), "/Log/Log" + file.substr(file.size() - 12));

    {
        TErrorLog log;
        log.SetShowMessage(false);
        log.WriteErrorQuiet(-900, "second", "run", "");
    }
    std::string both = ReadAll(file);
    // The first run's text must survive unchanged as the start of the file, which an overwrite
    // would break.
    EXPECT_EQ(both.substr(0, text.size()), text);
    EXPECT_NE(both.find("処理 : second\n"), std::string::npos);
}

TEST(ErrorLog, WriteExceptionShowsAreaBoxWhateverTheSwitch)
{
    TTempProgramFolder folder;
    BoxRecorder boxes;
    TErrorLog log;
    log.SetShowMessage(false);
    log.WriteException(std::runtime_error("boom"), "TfrmMain.actX", "メイン処理");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], "メイン処理で予期しないエラーが発生しました。");

    log.SetShowMessage(true);
    log.WriteException(std::runtime_error("boom"), "TfrmMain.actX", "メイン処理");
    // One box came from the first call and two from this one, the area box and then the details.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2], "エラー : std::runtime_error\r\n処理 : TfrmMain.actX\r\n内容 : boom\r\n詳細 : ");
}

TEST(ErrorLog, SuppressorRestoresThePreviousState)
{
    TTempProgramFolder folder;
    TErrorLog log;
    for (bool before : {false, true}) {
        log.SetShowMessage(before);
        {
            TShowMessageSuppressor quiet(&log);
            EXPECT_FALSE(log.GetShowMessage());
        }
        EXPECT_EQ(log.GetShowMessage(), before);
    }
}
