// Reading the Squirrow ID (the firmware build number) of every device the vendor API lists.
#pragma once

#include <windows.h>

#include "wide_string.h"

// Only IDs from this value up are real firmware builds; smaller ones are dropped.
#define SQUIRROW_ID_MIN 75000

// The counted IDs of the last QuerySquirrowId, in enumeration order, joined by ";".
extern CWideString g_strSquirrowId;

// The 24-bit Squirrow ID hidden in a device's 32-bit raw build value: raw bits 0-7 become ID
// bits 16-23, raw bits 8-11 become ID bits 12-15 and raw bits 16-27 become ID bits 0-11.
DWORD SquirrowIdFromBuild(DWORD dwRawBuild);

// Fills g_strSquirrowId. 0 when at least one ID was counted; otherwise 6 (no device), 7 (no
// counted ID), 10 (no API object) or 11 (the API object would not initialise). Prints nothing:
// a program that reports the answer in its own words calls this one.
LONG ReadSquirrowId();

// ReadSquirrowId, and on failure the message that belongs to the answer on standard output.
LONG QuerySquirrowId();
