#pragma once

#include "store/database/contact_tables.h"

/** One traversed hop of a path trace: the nodes it joins and the SNR measured on it. */
struct PathTraceItem {
    Contact from;
    Contact to;
    /** dB. */
    double snr = 0;
    bool operator==(const PathTraceItem &) const = default;
};
