// The run's execution state and shutdown order (keep_awake.h).
#include "keep_awake.h"

#include "outside.h"

void KeepAwake()
{
    Outside::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
    // 0x3FF: the top of the range applications may choose, so we are asked first.
    Outside::SetProcessShutdownParameters(0x3FF, 0);
}
