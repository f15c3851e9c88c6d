// The one call into the vendor library whose calling convention we cannot know.
#pragma once

#include "velt_api.h"

// pfnCreateApi(ppApi), with the caller's stack left as it was whether the export really is
// stdcall, as declared, or cdecl. Only this routine may call a VeltCreateAPI export.
LONG CallVeltCreateApi(PFN_VeltCreateAPI pfnCreateApi, VeltApi** ppApi);
