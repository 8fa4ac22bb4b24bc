#pragma once

#include <cstdint>
#include <string>

struct TGenOptions
{
    std::string Out;  // the feed folder; "JV" and "NV" are made below it
    std::string Base; // base date "yyyymmdd"
    int Years = 0;    // 0: eight weeks before the base date; N: N years
    int Days = 0;     // when above 0: only that many days before the base date (small feeds)
};

struct TGenResult
{
    std::int64_t Races = 0;
    std::int64_t Runners = 0;
    std::int64_t Bytes = 0;
};

// Writes the sample feed of both services relative to the base date. The same options
// give the same bytes. False with a message (UTF-8) when it cannot be written.
bool GenerateFeed(const TGenOptions& options, TGenResult& result, std::string& error);
