#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;
class TWindowInputFilter;

// The guard of a window's long calls into a data-service gateway (fetches, the race
// video): a call does nothing while the screen shows the hourglass, a second call is
// refused while the first runs, and while it runs the window and the main window take
// no input and the hourglass shows. Input is blocked by filtering, not by disabling,
// so that boxes shown meanwhile (whatever their parent) stay usable. Everything is put
// back however the call ends; an exception is logged with -999 and the process text
// "<window name> - <operation>".
class TFetchGuard
{
public:
    // windowName: the window's text in process names ("出馬表").
    TFetchGuard(QWidget* window, std::string windowName);
    ~TFetchGuard();
    TFetchGuard(const TFetchGuard&) = delete;
    TFetchGuard& operator=(const TFetchGuard&) = delete;

    // The screen cursor is the hourglass: a fetch is running somewhere; do nothing.
    static bool IsHourGlass();
    // A call of this window runs (the busy flag).
    bool IsFetching() const { return FFetching; }
    // When busy: the warning "他のデータを取得中です" and true.
    bool RefuseWhileFetching() const;
    // Runs the call under the guard; false when an exception ended it (logged).
    // hourGlass: whether to show the hourglass and block input (the race video only
    // sets the flag).
    bool Run(const std::string& operation, const std::function<void()>& call, bool hourGlass = true);
    // Whether the window's input is blocked now (tests).
    bool IsInputBlocked() const;

private:
    QWidget* FWindow;
    std::string FWindowName;
    bool FFetching = false;
    std::unique_ptr<TWindowInputFilter> FFilter;
};

// The calls the race windows guard, through the gateway of the race's side (created
// when missing): the realtime odds "0B30" of a race key (12 characters) and the flash
// news of a day ("yyyymmdd"). 0, or the gateway's code with its text in text. Raise
// when the gateway cannot be had.
int FetchRealtimeOdds(bool local, const std::string& raceKey, std::string& text);
int FetchSokuhoDay(bool local, const std::string& date, std::string& text);
