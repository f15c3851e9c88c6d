// The exit codes of SquirrowInfo, the firmware ID tool: what the tool answers and what the
// updater's version pre-check and TapCheck read, in one place below both sides.
#pragma once

// Exit codes, complete.
#define SI_EXIT_SAME          0   // compare: one listed ID equals the devices' IDs
#define SI_EXIT_DIFFERENT     1   // compare: none does, or the list holds no ID
#define SI_EXIT_USAGE         2   // usage text printed
#define SI_EXIT_QUERIED       3   // query: the IDs were printed
#define SI_EXIT_FATAL         4   // no module handle, or the start-up initialisation failed
#define SI_EXIT_NOT_WRITTEN   5   // query: the IDs could not all be written to standard output
#define SI_EXIT_NO_DEVICE     6
#define SI_EXIT_NO_ID         7
#define SI_EXIT_NO_LIBRARY    10  // the vendor API object could not be created
#define SI_EXIT_INIT_FAILED   11  // the vendor API object would not initialise
