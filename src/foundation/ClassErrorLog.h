#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

// The program-wide log. Entries are kept in memory; nothing reaches the disk unless
// an error block is written. From the first error block on, the buffered entries and
// every later one are written through to the day file "Log/Log<yyyymmdd>.txt" below
// the program folder, appending to a file of the same day. Texts are UTF-8; the day
// file is UTF-8 with LF.
class TErrorLog
{
public:
    // Shows one error box and waits for OK; the window layer installs it. Without a
    // handler the text goes to standard error.
    using TMessageBoxHandler = std::function<void(const std::string& text)>;

    // folder: where the folder "Log" is made; empty means the program folder.
    explicit TErrorLog(const std::string& folder = std::string());
    virtual ~TErrorLog();

    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;

    void WriteLog(const std::string& text);
    void WriteTagged(const std::string& tag, const std::string& text);
    void WriteError(int code, const std::string& process, const std::string& content, const std::string& detail);
    void WriteErrorQuiet(int code, const std::string& process, const std::string& content,
                         const std::string& detail);
    void WriteException(const std::exception& e, const std::string& process, const std::string& area,
                        const std::string& ignored = std::string());
    // For a caught object that is not a std::exception.
    void WriteUnknownException(const std::string& process, const std::string& area);

    std::string GetLogFileName() const;
    void SetShowMessage(bool show) { FShowMessage = show; }
    bool GetShowMessage() const { return FShowMessage; }

    const std::vector<std::string>& Lines() const { return FLines; }
    bool SaveFlag() const { return FSaveFlag; }

    static void SetMessageBoxHandler(TMessageBoxHandler handler);
    // Shows a plain box through the handler, for units without a window of their own.
    static void ShowBox(const std::string& text);
    // Formats the four-line block as it is logged and shown.
    static std::string FormatErrorBlock(const std::string& error, const std::string& process,
                                        const std::string& content, const std::string& detail);

private:
    void AddEntry(const std::string& text);
    void AddErrorBlock(const std::string& block);
    void FlushPending();

    std::vector<std::string> FLines;
    std::string FFolder;
    std::string FFileName;
    std::string FDate;
    bool FSaveFlag = false;
    bool FShowMessage = true;
    size_t FWritten = 0; // entries already on disk
};

extern TErrorLog* ErrorLog;

// Switches the show switch off for the life of the guard and restores the state it
// found, so a download or a bet sender leaves the switch as it was.
class TShowMessageSuppressor
{
public:
    explicit TShowMessageSuppressor(TErrorLog* log);
    ~TShowMessageSuppressor();
    TShowMessageSuppressor(const TShowMessageSuppressor&) = delete;
    TShowMessageSuppressor& operator=(const TShowMessageSuppressor&) = delete;

private:
    TErrorLog* FLog;
    bool FPrevious;
};

// The name of an exception's class, for the first line of an error block.
std::string ExceptionClassName(const std::exception& e);
