// The editors behind the setting cells of the main menu: the two call-sign fields and
// the speed and frequency fields work in place on the main screen, the port and the
// weighting have a sub-screen of their own, the sidetone cell toggles. Each returns
// Redraw; nothing is written to cw.dat here.
#pragma once
#include <string>

#include "core/station.h"
#include "screen/key_reader.h"

namespace velkar::settings {

/// Own call in place at row 4, column 14; an empty field stores "EMPTY ".
core::After editMyCall(core::Station& st);
/// Worked call in place at row 12, column 41; an empty field stores "QRZ ", a call also
/// notes the time of the contact and asks for the worked-before check. Leaves
/// selectedCell on the Keyboard cell.
core::After editWorkedCall(core::Station& st);
/// The port screen: 1, 2 or 3 chooses 3BCh, 378h or 278h and prepares that port; Q quits.
core::After selectPort(core::Station& st);
/// Sidetone on becomes off and off becomes on.
core::After toggleSidetone(core::Station& st);
/// Pitch typed in place at row 6, column 69; clamped to 400..1200 Hz, rounded half up.
core::After editSidetoneHz(core::Station& st);
/// Speed typed in place at row 12, column 69; applied by setSpeed (5..60 WPM).
core::After editSpeed(core::Station& st);
/// The weighting screen: a factor clamped to 0.5..1.5, or Q for no change.
core::After editWeight(core::Station& st);

/// getKey for the settings screens: a key that only woke a blanked screen is dropped and
/// the wait goes on.
screen::Key getSettingsKey(core::Station& st);

}  // namespace velkar::settings
