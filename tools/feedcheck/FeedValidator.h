#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Checks the files of a feed folder as the simulated controls serve them: file names in
// the shape the program's file-name formatter reads, one record kind per file, every
// record of its kind's exact length ending in CR LF, no NUL byte, a creation date of
// digits. Problems are reported in UTF-8, with the record number counted from 0.
struct TFeedProblem
{
    std::string File;
    std::int64_t Record = -1; // -1: the file as a whole
    std::string Message;
};

// One rule of the record agreement check and how many records break it.
struct TFeedRuleCount
{
    std::string Rule; // what holds in a sound feed, UTF-8
    std::int64_t Faults = 0;
};

struct TFeedCheck
{
    std::int64_t Files = 0;
    std::int64_t Records = 0;
    // At most ten problems of one kind are listed, then a line saying how many more.
    std::vector<TFeedProblem> Problems;
    // CheckFeedReferences: every rule it checks, in its order, with its count.
    std::vector<TFeedRuleCount> Rules;
    bool Ok() const { return Problems.empty(); }
};

// Checks one data file and adds to the result.
void CheckFeedFile(const std::string& path, TFeedCheck& result);
// Checks that the records of a feed (the folder holding "JV" and "NV") describe one
// world that could be: the rules are listed in TFeedCheck::Rules with their counts, and
// each problem names the file and record that breaks a rule. Records of both services
// are taken together, day by day, so a horse or a person is followed across them.
TFeedCheck CheckFeedReferences(const std::string& root);

// What real racecourses hold, for the checks and for whoever writes a feed.
// Surface: 1 turf, 2 dirt (TrackCodeToSurfaceKind). True for a course the table does not
// know; jump races are checked against the range of jump distances.
bool CourseHoldsDistance(int course, int surface, int distance);
// Most runners a race of the course takes (18 where the table does not know the course).
int CourseFieldLimit(int course);
// Carried weights: Banei sledges in kg (two-year-old fillies from 460), flat weights in
// tenths of a kg.
inline constexpr int BaneiCarriedMin = 450, BaneiCarriedMax = 1000;
inline constexpr int FlatCarriedMin = 450, FlatCarriedMax = 660;
// Checks every file below the folder (sorted walk, symbolic links not followed).
// "VideoList.txt" is the race-video list; any other file that is not a data
// file is a problem.
TFeedCheck CheckFeedFolder(const std::string& folder);
