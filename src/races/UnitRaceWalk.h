#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

class TReadStructure;

// The runners of one race in the SD index: the consecutive entries whose first 12
// bytes are the race key, from the race's true first entry (a runner "00" with
// pedigree "0000000000" is the first entry, not a sign that the race is absent).
// visit gets each 37-byte entry (valid during the call) and its row in the SD file;
// returning false stops the walk. Gives the number of entries visited, or -902 when
// the index holds no runner of the race.
int WalkRaceSD(TReadStructure& rs, std::string_view raceKey,
               const std::function<bool(const char* entry, std::int64_t row)>& visit);
