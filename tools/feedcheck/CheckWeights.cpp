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
}

} // namespace FeedCheck
