#include "services/ui/navigator.h"

namespace {
Navigator *installed = nullptr;
}

Navigator *Navigator::instance() { return installed; }

void Navigator::setInstance(Navigator *navigator) { installed = navigator; }
