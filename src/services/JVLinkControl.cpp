#include "services/JVLinkControl.h"

// Out of line, so that the interface's table lives in one unit.
IJVLink::~IJVLink() = default;
