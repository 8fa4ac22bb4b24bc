/*
 * Decides whether each of the two feed controls can be created and hands out the control objects.
 * A creation checks the presence first and throws for an absent or failing control; after that an
 * installed creator comes before the simulated control. The overrides live in one process-wide
 * state, which has no lock, and hold until they are replaced or Reset.
 */
#include "services/DataServiceFactory.h"

namespace {

struct TFactoryState
{
    // An empty entry means no override; Presence then loads the simulator's settings at each call,
    // so a changed setting counts from the next question on.
    std::optional<TDataServicePresence> Presence[2];
    std::function<std::unique_ptr<IJVLink>()> JVCreator;
    std::function<std::unique_ptr<INVLink>()> NVCreator;
};

TFactoryState& State()
{
    static TFactoryState state;
    return state;
}

int Index(TFeedService service)
{
    return service == TFeedService::JV ? 0 : 1;
}

void CheckCreatable(TFeedService service)
{
    switch (DataServiceFactory::Presence(service)) {
    case TDataServicePresence::Absent:
        throw EDataServiceError(DataServiceFactory::AbsentMessage);
    case TDataServicePresence::Failing:
        throw EDataServiceError(DataServiceFactory::FailingMessage);
    default:
        break;
    }
}

} // namespace

namespace DataServiceFactory {

TDataServicePresence Presence(TFeedService service)
{
    const auto& fixed = State().Presence[Index(service)];
    return fixed ? *fixed : TSimulatorSettings::Load(service).Presence;
}

bool IsPresent(TFeedService service)
{
    // A control that fails when it starts can still be created as an object.
    return Presence(service) != TDataServicePresence::Absent;
}

std::unique_ptr<IJVLink> CreateJVLink()
{
    CheckCreatable(TFeedService::JV);
    if (State().JVCreator) return State().JVCreator();
    return std::make_unique<TSimulatedJVLink>();
}

std::unique_ptr<INVLink> CreateNVLink()
{
    CheckCreatable(TFeedService::NV);
    if (State().NVCreator) return State().NVCreator();
    return std::make_unique<TSimulatedNVLink>();
}

void SetPresence(TFeedService service, TDataServicePresence presence)
{
    State().Presence[Index(service)] = presence;
}

void SetJVLinkCreator(std::function<std::unique_ptr<IJVLink>()> creator)
{
    State().JVCreator = std::move(creator);
}

void SetNVLinkCreator(std::function<std::unique_ptr<INVLink>()> creator)
{
    State().NVCreator = std::move(creator);
}

void Reset()
{
    // Assigning a fresh state drops both presence overrides and both creators together.
    State() = TFactoryState{};
}

} // namespace DataServiceFactory
