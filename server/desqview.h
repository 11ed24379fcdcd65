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
// A critical region for the life of the object: while it stands, DESQview switches
// to no other task (without DESQview it does nothing).
class DvCriticalRegion {
 public:
  explicit DvCriticalRegion(Server& server) : server_(server) { DvBeginCritical(server_); }
  ~DvCriticalRegion() { DvEndCritical(server_); }
  DvCriticalRegion(const DvCriticalRegion&) = delete;
  DvCriticalRegion& operator=(const DvCriticalRegion&) = delete;

 private:
  Server& server_;
};
// "2.60" for the version word 0x023C: low byte / 100 + high byte, 2 decimals, width 4.
std::string DesqviewVersionText(unsigned version);

}  // namespace tarno
