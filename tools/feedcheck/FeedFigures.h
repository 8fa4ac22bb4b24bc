#pragma once

#include <string>

// The figures a fan reads over a feed (the folder holding "JV" and "NV"), to set beside the
// sport's own: how favourites place and pay, fields and classes of the G1 races, careers
// in the masters, weights, the programme and the local calendars. One figure a line,
// "name: value", the service first where it has one (central, local, Banei).
std::string FeedFigures(const std::string& root);
