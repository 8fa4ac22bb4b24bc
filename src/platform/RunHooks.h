#pragma once

#include <functional>
#include <string>

// What every long operation below the window layer is handed, so that it runs in
// tests without a screen: a hook that lets pending window messages run (throttled by
// time in the program, empty in tests), the query of a stop request, and a sink for
// progress lines (UTF-8).
struct TRunHooks
{
    std::function<void()> yield;
    std::function<bool()> cancelled;
    std::function<void(const std::string&)> log;

    void Yield() const
    {
        if (yield)
            yield();
    }
    bool IsCancelled() const { return cancelled && cancelled(); }
    void Log(const std::string& line) const
    {
        if (log)
            log(line);
    }
};
