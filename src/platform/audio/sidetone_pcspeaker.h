// The PC speaker through its evdev device (EV_SND / SND_TONE: a frequency starts the
// tone, 0 stops it), reached through the system-call seam.
#pragma once
#include <memory>
#include <string>

#include "platform/audio/sidetone.h"
#include "platform/system/sys_io.h"

namespace velkar::platform {

/// The event device of the PC speaker: the by-path "-event-spkr" link, else the event
/// device named "PC Speaker"; "" when there is none.
std::string findPcSpeaker(SysIo& io);
/// The speaker behind `device`; nullptr with `error` set when it cannot be opened.
std::unique_ptr<Sidetone> makePcSpeakerSidetone(SysIo& io, const std::string& device, std::string& error);

}  // namespace velkar::platform
