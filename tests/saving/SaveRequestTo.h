#pragma once
// A save request for a path and a type, with every other choice at its default.

#include "document/SaveAs.h"

#include <string>

inline lumara::SaveRequest To(const std::string& path, int type) {
    lumara::SaveRequest r;
    r.path = path;
    r.type = type;
    return r;
}
