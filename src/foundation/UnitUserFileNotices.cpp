/*
 * Holds the one shared notifier, built at the first call.
 */
#include "foundation/UnitUserFileNotices.h"

TUserFileNotices& UserFileNotices()
{
    static TUserFileNotices notices;
    return notices;
}
