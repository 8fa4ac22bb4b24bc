#pragma once

#include <string>

#include "foundation/ClassErrorLog.h"

// A fresh global ErrorLog for one test, in the current program folder, with its boxes
// off unless the test switches them on; the global is emptied again afterwards.
class TScopedErrorLog
{
public:
    TScopedErrorLog() : FLog()
    {
        FLog.SetShowMessage(false);
        ErrorLog = &FLog;
    }
    ~TScopedErrorLog() { ErrorLog = nullptr; }
    TScopedErrorLog(const TScopedErrorLog&) = delete;
    TScopedErrorLog& operator=(const TScopedErrorLog&) = delete;

    TErrorLog* operator->() { return &FLog; }
    // Number of entries holding the text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : FLog.Lines())
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Logged(const std::string& text) const { return Count(text) > 0; }

private:
    TErrorLog FLog;
};
