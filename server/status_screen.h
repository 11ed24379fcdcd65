// SPDX-License-Identifier: MIT
#pragma once
// The server's status screen: title row, full redraw, and every status text of row 3.

#include <functional>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

void DrawServerTitle(Server& server);
void DrawServerScreen(Server& server);
void ShowScanStatus(Server& server);
void ShowAccessingDrive(Server& server, std::string_view drive);
void ShowWaitingForTransfer(Server& server, std::string_view name);
void ShowProcessingRequest(Server& server, std::string_view requestName);
// A request directory that does not exist: shown (and noted) when found so, and kept
// on row 3 in place of the scan status while it stays missing.
void ShowRequestDirMissing(Server& server, std::string_view dir);
// The two retrying statuses: the row is cleared once before the first attempt
// (ClearStatusRow), then each retry shows the text again with the bell.
void ClearStatusRow(Server& server);
void ShowLogBusy(Server& server, std::string_view logBaseName);
void ShowConfigurationBusy(Server& server);
// The one-second retry of a file another program holds: the status row cleared once,
// then every second the busy status (with its bell) and one more attempt, until an
// attempt succeeds. No limit, and the keyboard is not read meanwhile. The journal
// gets the busy status once, and the warning of a stall on `what` if it lasts.
void RetryEverySecond(Server& server, std::string_view what, const std::function<void()>& show_busy,
                      const std::function<bool()>& attempt);

// After an event command or the comment command, which ran on a cleared screen: the
// screen cleared again and redrawn, the activity lines with it.
void RedrawAfterCommand(Server& server);

}  // namespace tarno
