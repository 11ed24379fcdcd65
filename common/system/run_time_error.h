// SPDX-License-Identifier: MIT
#pragma once
// A file operation that fails where no step of the program handles the failure ends
// the program, as a Turbo Pascal run-time error did: the terminal is given back, one
// line goes to standard error and the exit code is the error number.
//
// The layer throws RunTimeError; each program's main catches it, restores the console
// and calls ReportRunTimeError.

#include <stdexcept>
#include <string>

namespace tarno {

class RunTimeError : public std::runtime_error {
 public:
  // what: the action and its object, as in "writing C:\LOGS\ACTIVITY.LOG".
  RunTimeError(int number, std::string what);
  int Number() const { return number_; }
  const std::string& What() const { return what_; }

 private:
  int number_;
  std::string what_;
};

// The report line without the line end:
// "tarnoreq: run-time error 101 (disk write error) writing C:\LOGS\ACTIVITY.LOG".
std::string RunTimeErrorText(const char* program, const RunTimeError& error);
// Writes that line to standard error (an error line where that is the journal) and
// returns the exit code (the error number).
int ReportRunTimeError(const char* program, const RunTimeError& error);

}  // namespace tarno
