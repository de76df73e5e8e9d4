// What a plug-in does when it is loaded into and unloaded from the host's process.
#pragma once

#include <cstdint>

// The library's attach routine; answers 1 for every reason.
int32_t AttachHook(void* instance, uint32_t reason, void* reserved);

// For a record whose first word is a kind and which holds a double at byte 24: stores 0.0 for
// kind 4 and HugeDouble otherwise. Carried by every plug-in; no model calls it.
int32_t ResetValueByKind(void* record);
