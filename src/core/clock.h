#pragma once
// The service's clock. Every "now" of the service (log stamps, file names, dates written to the
// databases, the timers' cadence) is read here, so that tests can set the time.
#include <ctime>

#include "util/datetime.h"

// The local wall-clock time now, or the context's clock when one is installed.
TDateTime Now();
// The broken-down local time of `t` (localtime_r), converted once a minute per thread.
std::tm LocalTime(std::time_t t);
// The year of Now().
int CurrentYear();

// A replacement clock (tests write just before and after midnight, on fixed days); nullptr
// restores the system clock. May be swapped while other threads read the time.
using NowProvider = TDateTime (*)();
void SetNowProvider(NowProvider provider);
