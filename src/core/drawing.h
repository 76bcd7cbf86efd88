// Text drawing shared by every sub-screen: centred lines and the boxed banner.
#pragma once
#include <string>

#include "core/station.h"

namespace velkar::core {

/// Writes messageText from column 40 - floor(length / 2) and ends the line.
void printCentered(Station& st);
/// Sets messageText and prints it centred.
void printCentered(Station& st, const std::string& text);
/// The boxed heading of the sub-screens (clears the screen first).
void showBanner(Station& st);

}  // namespace velkar::core
