#pragma once
// The server's status screen: title row, full redraw, and every status text of row 3.

#include <string_view>

#include "server/server_state.h"

namespace tarno {

// The release's version text shown after "   TARNOREQ ".
const char* ServerVersionText();

void DrawServerTitle(Server& server);
void DrawServerScreen(Server& server);
void ShowScanStatus(Server& server);
void ShowAccessingDrive(Server& server, std::string_view drive);
void ShowWaitingForTransfer(Server& server, std::string_view name);
void ShowProcessingRequest(Server& server, std::string_view requestName);
// The two retrying statuses: the row is cleared once before the first attempt
// (ClearStatusRow), then each retry shows the text again with the bell.
void ClearStatusRow(Server& server);
void ShowLogBusy(Server& server, std::string_view logBaseName);
void ShowConfigurationBusy(Server& server);

}  // namespace tarno
