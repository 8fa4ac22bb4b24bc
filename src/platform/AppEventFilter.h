#pragma once

#include <QApplication>

// An application-wide event filter of the given kind, made and installed once while kept,
// removed and deleted when no longer.
template <class TFilter> void KeepAppEventFilter(TFilter*& filter, bool keep)
{
    if (keep && !filter) {
        filter = new TFilter;
        qApp->installEventFilter(filter);
    } else if (!keep && filter) {
        qApp->removeEventFilter(filter);
        delete filter;
        filter = nullptr;
    }
}
