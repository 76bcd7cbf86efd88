// The rig on the screen: row 20, empty in keyboard mode, shows on its left the rig's
// frequency and mode ("14.025.30 CW"), or that it stopped answering. The right half of
// the row belongs to the receive status and is never written here; a sidetone notice on
// the left is left in place until it has gone.
#pragma once
#include <string>

#include "core/station.h"
#include "platform/ports/rig.h"

namespace velkar::screen {

/// The row and the columns (1 to kRigLineWidth) the rig line uses.
inline constexpr int kRigLineRow = 20;
inline constexpr int kRigLineWidth = 40;

/// What the rig line says for a status: "" while the rig is being opened (or failed).
std::string rigLineText(const platform::RigStatus& status);
/// Draws the rig line from the rig's last reading while keyboard mode lasts; nothing
/// without a rig.
void showRigLine(core::Station& st);
/// Blanks the rig line (keyboard mode has ended).
void clearRigLine(core::Station& st);

}  // namespace velkar::screen
