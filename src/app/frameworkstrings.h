#pragma once

// The framework's own texts, taken from the application's string table: handed to the
// framework once at start (SetFrameworkTexts), so its prompts and errors read as ours.
#include "framework/frameworktexts.h"

SFrameworkTexts LoadFrameworkTexts();
