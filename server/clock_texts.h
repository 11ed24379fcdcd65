// SPDX-License-Identifier: MIT
#pragma once
// The server's clock: the values of the last read and the date, stamp and clock texts.

#include <cstdint>

#include "server/server_state.h"

namespace tarno {

void RefreshClock(Server& server);   // date, DateText, DayNumber, then time, StampText, ClockText
void ReadTimeOfDay(Server& server);  // the time fields only
void UpdateNowSeconds(Server& server);  // NowSeconds from the time fields as they stand

// Pure helpers.
std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day);
std::int32_t SecondsOfDay(std::int32_t hour, std::int32_t minute, std::int32_t second);

}  // namespace tarno
