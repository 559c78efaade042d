// Until a sound device exists, tones are silent; the calls return at once.
#include "platform/loop_sound.h"

namespace falare::platform {

void PlayLoopingSound(std::vector<std::uint8_t>) {}
void StopLoopingSound() {}

}  // namespace falare::platform
