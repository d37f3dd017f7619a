/*
 * Holds the process-wide Navigator pointer, which is set and read here.
 */
#include "services/ui/navigator.h"

namespace {
Navigator *installedNavigator = nullptr;
}

Navigator *Navigator::instance() { return installedNavigator; }

void Navigator::setInstance(Navigator *navigator) { installedNavigator = navigator; }
