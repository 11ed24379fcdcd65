// SPDX-License-Identifier: MIT
#pragma once
// Cooperation with the DESQview multitasker, through the platform's Multitasker.

#include <string>

#include "server/server_state.h"

namespace tarno {

void DvDetect(Server& server);  // sets DesqviewPresent and DesqviewVersion
void DvPause(Server& server);
void DvBeginCritical(Server& server);
void DvEndCritical(Server& server);
// "2.60" for the version word 0x023C: low byte / 100 + high byte, 2 decimals, width 4.
std::string DesqviewVersionText(unsigned version);

}  // namespace tarno
