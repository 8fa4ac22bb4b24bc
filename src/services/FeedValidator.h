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

struct TFeedCheck
{
    std::int64_t Files = 0;
    std::int64_t Records = 0;
    std::vector<TFeedProblem> Problems;
    bool Ok() const { return Problems.empty(); }
};

// Checks one data file and adds to the result.
void CheckFeedFile(const std::string& path, TFeedCheck& result);
// Checks that the records of a generated feed (the folder holding "JV" and "NV") agree
// with each other: runners' horses and people exist in the masters, parents are born 3
// to 25 years before their foals, the popularity of runners follows their win odds, the
// starters and refund flags of races agree with their runners, and every place-1 runner
// of a race with payouts is paid as a winner (twice in a dead heat). Races are of the
// race type of the ages that run, central classes given for each of them, and local
// classes that name an age name the type's; runners' times fit the distance. Banei
// horses carry Banei numbers and a heavy breed (in the masters as in their runner and
// ability-test records), are kept by Banei trainers at Banei courses and descend from
// heavy horses only; Banei races have no flat race type, are run in minutes and have no
// last-3F times. Local horses are kept where their trainers are; jockeys and trainers
// are licensed from their 16th birthday on; a horse runs abroad neither on a day it runs
// at home nor on the day after; owners and breeders have one name per code.
TFeedCheck CheckFeedReferences(const std::string& root);
// Checks every file below the folder (sorted walk, symbolic links not followed).
// "VideoList.txt" is the race-video list; any other file that is not a data
// file is a problem.
TFeedCheck CheckFeedFolder(const std::string& folder);
