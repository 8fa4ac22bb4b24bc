#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "services/JVLinkControl.h"
#include "services/NVLinkControl.h"
#include "services/SimulatedFeed.h"

// Raised when a control cannot be created; the message is the one the program tests
// ("エラーを特定できません" for a control that is installed but does not start).
class EDataServiceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Creation of the two data-service controls, in place of creating an object by its
// ProgID ("JVDTLab.JVLink", "NVDTLablib.NVLink"). Whether a control is present comes
// from the simulator's settings ("Presence") unless a test overrides it.
namespace DataServiceFactory {

inline constexpr const char* FailingMessage = "エラーを特定できません";
inline constexpr const char* AbsentMessage = "クラス文字列が無効です";

// The presence test: true when the control of that service can be created.
bool IsPresent(TFeedService service);
TDataServicePresence Presence(TFeedService service);

// Raise EDataServiceError when the control is absent or fails to start.
std::unique_ptr<IJVLink> CreateJVLink();
std::unique_ptr<INVLink> CreateNVLink();

// Test hooks: fix the presence of a control, or hand out other controls (fakes).
void SetPresence(TFeedService service, TDataServicePresence presence);
void SetJVLinkCreator(std::function<std::unique_ptr<IJVLink>()> creator);
void SetNVLinkCreator(std::function<std::unique_ptr<INVLink>()> creator);
// Back to the settings and the simulated controls.
void Reset();

} // namespace DataServiceFactory
