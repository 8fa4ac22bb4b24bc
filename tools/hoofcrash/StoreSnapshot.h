#pragma once

#include <map>
#include <string>
#include <vector>

// What a program folder's store holds, in a form that two stores built by different
// runs of the same imports can be compared in: the records reached through every index
// by key (rows may differ), the bytes of every other data file, and the problems found
// on the way (an entry naming a missing row or another key's record, a record no index
// reaches, a row counter ahead of its file's record count).
struct TStoreSnapshot
{
    std::map<std::string, std::string> Items; // name -> content
    std::vector<std::string> Problems;
};

// Reads the store below the program folder (it becomes the program folder).
TStoreSnapshot TakeSnapshot(const std::string& programFolder);

// The first difference of two snapshots, empty when they hold the same.
std::string FirstDifference(const TStoreSnapshot& expected, const TStoreSnapshot& actual);
