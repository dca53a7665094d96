#pragma once
// A slot's preferences store: the parameter model's `Preferences` (plugin.pref.xml).

#include "Params/Preferences.h"
