#include "FeedCheckCommon.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#include "foundation/UnitGeneralCodes.h"
#include "foundation/UnitGeneralFormat.h"
#include "foundation/UnitSjis.h"
#include "services/SimulatedFeed.h"
#include "store/UnitRecordTeigi.h"

namespace FeedCheck {

// The weights of a runner as the views read them: a Banei course's carried weight in
// hexadecimal kilograms, a flat one in decimal tenths; body weights in the breed's
// encoding ("FFF" and "999" not measured).
void TReferenceCheck::Weights(const TRace& race, std::size_t i, bool banei)
{
    const std::string& se = race.Se[i];
    const auto what = [&] { return "runner " + se.substr(30, 10) + " of race " + race.Key + ": "; };
    const std::string_view carried = RecSE::Futan.Of(se);
    const int kg = banei ? HexToIntDef(carried, -1) : StrToIntDef(carried, -1);
    if (kg != 0 && (banei ? kg < BaneiCarriedMin || kg > BaneiCarriedMax : kg < FlatCarriedMin || kg > FlatCarriedMax))
        Report(rCarried, race.SeAt[i],
               what() + "carried weight \"" + std::string(carried) + "\" reads " +
                   (banei ? std::to_string(kg) + " kg at a Banei course"
                          : std::to_string(kg / 10) + "." + std::to_string(std::abs(kg % 10)) + " kg"));
    const std::string_view body = RecSE::BaTaijyu.Of(se);
    const bool hex = IsHeavyBreed(se[RecSE::HinsyuCD.Offset]);
    if (body == "   " || body == (hex ? "FFF" : "999")) return;
    const int weight = hex ? HexToIntDef(body, -1) : StrToIntDef(body, -1);
    if (weight != 0 && (hex ? weight < 600 || weight > 1400 : weight < 300 || weight > 700))
        Report(rBodyWeight, race.SeAt[i],
               what() + "body weight \"" + std::string(body) + "\" reads " + std::to_string(weight) + " kg");
    const int course = Digits(race.Key, 8, 2);
    const char sex = se[RecSE::SexCD.Offset];
    if (weight > 0 && course >= 1 && course <= 10 && (sex == '1' || sex == '2'))
        FBodyWeights[sex - '1'].push_back(weight);
}

// In a central 2-year-olds' race of weight by age (馬齢, 定量) a filly carries 1 kg under
// the colts; runners with an apprentice's allowance are left out.
void TReferenceCheck::TwoYearOldWeights(const TRace& race)
{
    const std::string& ra = race.Ra;
    const char rule = ra[RecRA::JyuryoCD.Offset];
    int low = 0, high = 0;
    if ((rule != '3' && rule != '4') || FilliesOnly(ra) || !RaceTypeAges(Digits(ra, RecRA::SyubetuCD), low, high) ||
        low != 2 || high != 2)
        return;
    int colts = 0;
    for (const std::string& se : race.Se)
        if (se[RecSE::SexCD.Offset] != '2' &&
            (se[RecSE::MinaraiCD.Offset] == '0' || se[RecSE::MinaraiCD.Offset] == ' '))
            colts = std::max(colts, Digits(se, RecSE::Futan));
    if (colts <= 0) return;
    for (std::size_t i = 0; i < race.Se.size(); ++i) {
        const std::string& se = race.Se[i];
        const int kg = Digits(se, RecSE::Futan);
        if (se[RecSE::SexCD.Offset] != '2' || kg <= 0 ||
            (se[RecSE::MinaraiCD.Offset] != '0' && se[RecSE::MinaraiCD.Offset] != ' ') || kg == colts - 10)
            continue;
        Report(rTwoYearOldWeights, race.SeAt[i],
               "race " + race.Key + ": a 2-year-old filly carries " + Odds(kg) + " kg, the colts " + Odds(colts) +
                   " kg");
        return;
    }
}

// Fillies and mares run 20 to 30 kg lighter than colts; judged over a thousand weighings.
void TReferenceCheck::FilliesWeight()
{
    std::vector<int>&colts = FBodyWeights[0], &fillies = FBodyWeights[1];
    if (colts.size() < 1000 || fillies.size() < 1000) return;
    const auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int c = median(colts), f = median(fillies);
    if (f > c - 8)
        Report(rFilliesWeight, {},
               "central fillies weigh " + std::to_string(f) + " kg, colts " + std::to_string(c) + " kg (medians of " +
                   std::to_string(fillies.size()) + " and " + std::to_string(colts.size()) + " weighings)");
}

} // namespace FeedCheck
