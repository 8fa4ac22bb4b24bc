#pragma once

#include <functional>
#include <string>

#include "platform/RunHooks.h"

// The one way long operations let pending window messages run. The program stays on
// one thread; work loops call the yield hook per record or per probe, and the hook
// only pumps when enough time has passed, so the call costs next to nothing.

// How often the yield hook really pumps, in milliseconds.
constexpr int YieldIntervalMs = 30;

// Lets every pending window message run now.
void ProcessMessages();

// Lets pending window messages run when at least YieldIntervalMs have passed since
// the last pump (of either kind); otherwise returns at once.
void YieldMessages();

// The yield hook for TRunHooks.
std::function<void()> MakeYieldHook();

// Hooks for a long operation started from a window: the throttled yield plus the
// caller's cancel query and log sink.
TRunHooks MakeRunHooks(std::function<bool()> cancelled = {}, std::function<void(const std::string&)> log = {});
