// The BIOS as it starts.
#pragma once

// The text page blank in mode 3, the cursor at the top left, no keys and no mouse.
void BIOS_RESET();
