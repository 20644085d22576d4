// What the recurrence-plot writers of this directory read of the point list.
#ifndef TESK_POINTLIST_H
#define TESK_POINTLIST_H

#include <algorithm>
#include <cstdint>
#include <string>

#include "tesk.h"

namespace writers {

// Points that can be written: none for an object built without a point list,
// and never more triples than the list holds.
inline int64_t listedPoints(const tesk& rp) {
    if (rp.keepPoints == 0) return 0;
    return std::max<int64_t>(0, std::min<int64_t>(rp.nPoints, static_cast<int64_t>(rp.points.size() / 3)));
}

inline const std::string meterLabel = "Write RP file";

// Whether the meter is drawn for element position 3k; an interval of 0 (a
// small plot) draws it for every point.
inline bool meterDue(int64_t position, int64_t interval) {
    return interval <= 0 || position % interval == 0;
}

}  // namespace writers

#endif
