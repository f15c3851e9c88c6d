// The substitute reflash tool's fixed values.
//
// It reads its scenario from the INI file named by VELTSIM_SCENARIO (the simulated touchpad's
// scenario, shared with the substitute VeltCom.dll):
//
//   [reflash]  exit=0         exit code once the checks have passed (0: the image was written)
//              duration_ms=0  how long the flash takes before that exit
//              runs=N         written by the tool: how many times it was started
//              ran=x86|x64    written by the tool: the processor of the build that was
//                             started last (whole runs check that the x64 tool ran on x64)
//              ended=T        written by the tool as it ends: the system time (FILETIME ticks,
//                             100 ns since 1601, as a decimal number)
//
// After a flash that exits 0 the firmware build of every touchpad of the scenario ([deviceN]
// sections with touchpad=1, the default) becomes the raw value that SquirrowInfo reads as the
// package's new build.
#pragma once

#include "build_settings.h"

#define IDR_EXPECTED_IMAGE 101

#define REFLASH_EXPECTED_ARGS BUILD_WIDE(BUILD_REFLASH_PARAMETERS)
#define REFLASH_IMAGE_NAME    BUILD_WIDE(BUILD_IMAGE_NAME)
#define REFLASH_NEW_BUILD     BUILD_WIDE(BUILD_TEXT(BUILD_NEW_RAW_BUILD))

// Exit codes of its own checks, before the scenario's code comes into play.
#define REFLASH_EXIT_BAD_ARGS    87
#define REFLASH_EXIT_NO_IMAGE    2
#define REFLASH_EXIT_BAD_IMAGE   13
