// SPDX-License-Identifier: MIT
#pragma once
// The signals of the console. Handlers only set flags and wake a poll through a pipe;
// the loop acts on them. Everything here is process-wide, as signals are.

namespace tarno {

// SIGINT, SIGTERM and SIGHUP set the stop flag; a second one while the program is
// still ending gives the terminal back and ends it at once, as Ctrl+C did on DOS
// (SetStopSignalRule allows more, and takes SIGHUP otherwise).
// SIGWINCH sets the resize flag; SIGPIPE is ignored; SIGTSTP gives the terminal back
// before the stop and takes it again after SIGCONT. Safe to call more than once.
void InstallStopSignals();
bool StopSignalArrived();
// How many stop signals have arrived.
int StopSignalCount();
// A service keeps stopping in an orderly way a while longer: `stops_before_exit` stop
// signals (1 unless set) only set the flag and count, and the next one ends the
// program at once. With `hangup_reloads` SIGHUP is no stop but a request to read the
// settings again (a service has no terminal to hang up), which TakeReloadSignal takes.
void SetStopSignalRule(int stops_before_exit, bool hangup_reloads);
// True once after each SIGHUP that asked for a re-read.
bool TakeReloadSignal();
// Readable once any of the signals above arrived: add it to a poll to wake a wait.
int SignalWakeFd();
void DrainSignalWake();
// True once after each SIGWINCH (or a return from a suspension): the next frame repaints.
bool TakeRepaintFlag();
// For tests in forked children: clears the stop flag.
void ResetStopFlagForTest();

}  // namespace tarno
