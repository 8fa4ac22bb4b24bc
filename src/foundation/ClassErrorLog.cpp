/*
 * Keeps time-stamped entries in a list and copies them to a text file once an error has been
 * reported. The plain write calls go straight to AddEntry; the error calls build a block, may show
 * it in a box, and pass it through AddErrorBlock, which turns saving on first. FlushPending then
 * writes whatever lies past FWritten, so the entries that led up to the first error land in the
 * file ahead of it. The box handler is one static shared by all log objects, while the switch for
 * showing boxes belongs to each log and can be turned off for a scope with TShowMessageSuppressor.
 */
#include "foundation/ClassErrorLog.h"

#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "foundation/UnitGeneral.h"

TErrorLog* ErrorLog = nullptr;

namespace {

TErrorLog::TMessageBoxHandler& BoxHandler()
{
    // Built on first use, so a handler can be installed during static initialisation of another
    // file, whatever the order.
    static TErrorLog::TMessageBoxHandler handler;
    return handler;
}

std::string NowText()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    // An entry made at exactly 00:00:00 carries the date alone; one second later it has date and
    // time.
    if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0)
        std::strftime(buf, sizeof buf, "%Y/%m/%d", &tm);
    else
        std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

std::string TodayText()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

} // namespace

std::string ExceptionClassName(const std::exception& e)
{
    // typeid on the reference gives the dynamic type, so a derived exception caught as
    // std::exception still reports its own class. The demangled text comes from malloc, hence
    // std::free as deleter; if demangling fails the raw name is returned.
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

TErrorLog::TErrorLog(const std::string& folder)
    : FFolder((folder.empty() ? GetProgramFolder() : folder) + "/Log"), FDate(TodayText())
{
    std::error_code ec;
    std::filesystem::create_directories(FFolder, ec); // the log says nothing about itself
    // Needs FFolder and FDate, both set in the initialiser list. The name is fixed here, so a log
    // that lives past midnight stays with the file of the day it was created.
    FFileName = GetLogFileName();
}

TErrorLog::~TErrorLog()
{
    // Building the lines can throw, and an exception leaving a destructor would end the program.
    try {
        FlushPending();
    } catch (...) {
        // nowhere left to report to
    }
}

std::string TErrorLog::GetLogFileName() const
{
    return FFolder + "/Log" + FDate + ".txt";
}

void TErrorLog::SetMessageBoxHandler(TMessageBoxHandler handler)
{
    BoxHandler() = std::move(handler);
}

void TErrorLog::ShowBox(const std::string& text)
{
    if (BoxHandler())
        BoxHandler()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::string TErrorLog::FormatErrorBlock(const std::string& error, const std::string& process,
                                        const std::string& content, const std::string& detail)
{
    return "エラー : " + error + "\r\n処理 : " + process + "\r\n内容 : " + content + "\r\n詳細 : " + detail;
}

void TErrorLog::AddEntry(const std::string& text)
{
    FLines.push_back(NowText() + " " + text);
    if (FSaveFlag)
        FlushPending();
}

void TErrorLog::AddErrorBlock(const std::string& block)
{
    // Set before AddEntry, which flushes only when the flag is on; the other way round the block
    // would wait in memory for the next entry.
    FSaveFlag = true;
    AddEntry(block);
}

void TErrorLog::FlushPending()
{
    if (!FSaveFlag || FWritten >= FLines.size())
        return;
    // Append mode keeps what is already there. If the open fails, FWritten stays put and the next
    // flush tries the same entries again. Example: five plain entries and then an error write
    // indexes 0 to 5 and leave FWritten at 6, so the next entry writes index 6 alone.
    std::FILE* f = std::fopen(FFileName.c_str(), "ab");
    if (!f)
        return;
    for (; FWritten < FLines.size(); ++FWritten) {
        // The block's lines are joined by CR LF in memory; the day file uses LF.
        std::string line;
        line.reserve(FLines[FWritten].size() + 1);
        for (char c : FLines[FWritten])
            if (c != '\r')
                line.push_back(c);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
}

void TErrorLog::WriteLog(const std::string& text)
{
    AddEntry(text);
}

void TErrorLog::WriteTagged(const std::string& tag, const std::string& text)
{
    AddEntry("[" + tag + "] " + text);
}

void TErrorLog::WriteError(int code, const std::string& process, const std::string& content,
                           const std::string& detail)
{
    std::string block = FormatErrorBlock(std::to_string(code), process, content, detail);
    // The box comes before the entry, so the time stamp is taken after the handler returns.
    if (FShowMessage)
        ShowBox(block);
    AddErrorBlock(block);
}

void TErrorLog::WriteErrorQuiet(int code, const std::string& process, const std::string& content,
                                const std::string& detail)
{
    AddErrorBlock(FormatErrorBlock(std::to_string(code), process, content, detail));
}

void TErrorLog::WriteException(const std::exception& e, const std::string& process, const std::string& area,
                               const std::string&)
{
    std::string block = FormatErrorBlock(ExceptionClassName(e), process, e.what(), std::string());
    // Shown whatever FShowMessage says; the switch only holds back the second box with the
    // details.
    ShowBox(area + "で予期しないエラーが発生しました。");
    if (FShowMessage)
        ShowBox(block);
    AddErrorBlock(block);
}

void TErrorLog::WriteUnknownException(const std::string& process, const std::string& area)
{
    // Gives WriteException an object to name, so the block reads std::runtime_error with the
    // content "unknown exception".
    std::runtime_error unknown("unknown exception");
    WriteException(unknown, process, area);
}

// A null log is accepted and makes the guard do nothing. Guards nest: an inner one saves false and
// restores false, and the outer one brings back the first state. The log must outlive the guard.
TShowMessageSuppressor::TShowMessageSuppressor(TErrorLog* log) : FLog(log), FPrevious(log ? log->GetShowMessage() : true)
{
    if (FLog)
        FLog->SetShowMessage(false);
}

TShowMessageSuppressor::~TShowMessageSuppressor()
{
    if (FLog)
        FLog->SetShowMessage(FPrevious);
}
