// SPDX-License-Identifier: MIT
#include "server/desqview.h"

#include <cstdio>

namespace tarno {

void DvDetect(Server& server) {
  std::uint16_t version = 0;
  const bool present = server.multitasker.Detect(version);
  server.desqview.DesqviewPresent = present;
  server.desqview.DesqviewVersion = present ? version : 0;
}

// The three services are only reached when DESQview answered the installation check.
void DvPause(Server& server) {
  if (server.desqview.DesqviewPresent) server.multitasker.Pause();
}

void DvBeginCritical(Server& server) {
  if (server.desqview.DesqviewPresent) server.multitasker.BeginCritical();
}

void DvEndCritical(Server& server) {
  if (server.desqview.DesqviewPresent) server.multitasker.EndCritical();
}

std::string DesqviewVersionText(unsigned version) {
  // low byte / 100 + high byte, in hundredths so that 2.26 is not a float's 2.2599.
  // The shortest result, "0.00", already fills the width of 4.
  const unsigned hundredths = (version >> 8 & 0xFF) * 100 + (version & 0xFF);
  char text[32];
  std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100, hundredths % 100);
  return text;
}

}  // namespace tarno
