// SPDX-License-Identifier: MIT
#include "server/configuration_report.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "common/console/console.h"
#include "common/dos/access_rights.h"
#include "common/dos/create_new_file.h"
#include "common/dos/directory_identity.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/host_directory_lock.h"
#include "common/dos/text_file.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/dos_error.h"
#include "common/system/multitasker.h"
#include "common/text/code_page_437.h"
#include "server/check_report.h"
#include "server/config_warnings.h"
#include "server/configured_paths.h"
#include "server/host_checks.h"
#include "server/server_config.h"
#include "server/server_files.h"

namespace tarno {
namespace {

// One mapped drive, as both the start-up line and the check show it. MappedDrives fills it by
// position, so the order of the fields matters.
struct MappedDrive {
  char letter = 'A';
  std::string value;   // TARNO_DRIVE_<L>
  bool image = false;  // a file or block device: a CD-ROM image
};

// Asks DriveRoot for each letter afresh, so the list comes out in letter order with the unmapped
// letters left out. A mapping whose target is missing stays in the list, not marked as an image,
// so that CheckDrives can say it does not answer.
std::vector<MappedDrive> MappedDrives() {
  std::vector<MappedDrive> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string value = DriveRoot(letter);
    if (value.empty()) continue;
    const FileKind kind = HostFileFacts(value).kind;
    const bool image = kind == FileKind::kRegular || kind == FileKind::kBlockDevice;
    drives.push_back({letter, std::move(value), image});
  }
  return drives;
}

std::string DriveText(const MappedDrive& drive) {
  return std::string(1, drive.letter) + ": " + (drive.image ? "image " : "") + drive.value;
}

std::string CurrentDirectory() { return AbsoluteHostPath("."); }

// A configured directory for a message; an empty one is the current directory.
std::string DirectoryText(std::string_view dos_dir) {
  // Tested first because an empty path would leave nothing to show in the message.
  if (dos_dir.empty()) return "the current directory (" + CurrentDirectory() + ")";
  return Cp437ToUtf8(PathForMessage(dos_dir));
}

// COMSPEC unset and COMSPEC empty count alike. Otherwise the program found for a bare "/C" is
// named, or the variable's own text when the search gives no path.
std::string InterpreterText() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0') return "the built-in interpreter";
  const CommandProgram interpreter = FindCommandProgram("/C");
  return "COMSPEC " + (interpreter.path.empty() ? std::string(comspec) : interpreter.path);
}

// A DOS path on a drive without a mapping: the drive's letter, else 0.
char UnmappedDriveOf(std::string_view dos_path) {
  // The length is tested first, so neither index can run past a short path. A path without a drive
  // letter gives 0 as well, so 0 does not mean that the path answers.
  if (dos_path.size() < 2 || dos_path[1] != ':' || !DriveRoot(dos_path[0]).empty()) return 0;
  // Clears the bit that sets ASCII small letters apart from capitals: 'c' (0x63) becomes 'C'
  // (0x43).
  return static_cast<char>(dos_path[0] & ~0x20);
}

// Keys for a console that nobody reads.
class NoKeys : public KeySource {
 public:
  bool KeyWaiting() override { return false; }
  // Gives the end of input at once, so a read can't leave the check waiting for a key.
  int ReadKey() override { return kEndOfInput; }
};

// TARNOREQ.CFG read as a start reads it, into server.config; LOGS lines are noted,
// not opened (the log is neither created nor written). True when it was read; else
// what keeps it from being read is said.
bool ReadForCheck(Server& server, CheckReport& report, std::string& log_path,
                  std::vector<ConfigWarning>& warnings) {
  const std::string shown = CurrentDirectory() + "/" + std::string(kConfigurationFileName);
  int kind_error = 0;
  const FileKind kind = FileKindOf(kConfigurationFileName, kind_error);
  if (kind != FileKind::kRegular) {
    report.Problem("TARNOREQ.CFG: " + shown + ": " +
                       (kind == FileKind::kMissing
                            ? std::string("not found")
                            : std::string("it is ") + DescribeFileKind(kConfigurationFileName)),
                   "no TARNOREQ.CFG to read");
    return false;
  }
  TextFile file;
  if (const int error = file.OpenRead(kConfigurationFileName); error != dos_error::kNone) {
    report.Problem("TARNOREQ.CFG: " + shown + ": " + dos_error::Describe(error) +
                       (error == dos_error::kAccessDenied ? " (another program holds it)" : ""),
                   "TARNOREQ.CFG cannot be read");
    return false;
  }
  report.Line("TARNOREQ.CFG: " + shown);
  // The log is looked at, not opened: the LOGS lines are only listed.
  ConfigurationRead read = ReadConfigurationLines(server, file);
  file.Close();
  if (!read.logs.empty()) log_path = read.logs.back();
  warnings = std::move(read.warnings);
  return true;
}

// As root the rights below are root's, which are not the service's.
void CheckUser(const CheckContext& context, CheckReport& report) {
  if (!RunsAsRoot()) {
    report.Line("user: " + context.user + " (the rights below are this user's)");
    return;
  }
  report.Line(
      "user: root: the rights below are root's; check those of the service's user with "
      "runuser -u bbs -- tarnoreq --check");
}

void CheckLockDirectory(const CheckContext& /*context*/, CheckReport& report) {
  const std::string problem = LockDirectoryCheck();
  if (problem.empty()) {
    report.Line("lock directory: " + HostLockDirectory() + ": keeps a second server out");
  } else {
    report.Problem(problem, "the lock directory cannot keep a second server out");
  }
}

void CheckStateDirectory(const CheckContext& /*context*/, CheckReport& report) {
  const std::string dir = StateDirectory(false);
  struct stat st;
  // This user's own one, made at the start where it is missing.
  if (dir != "/var/lib/tarno" && std::getenv("TARNO_STATE_DIR") == nullptr &&
      stat(dir.c_str(), &st) != 0) {
    report.Line("state directory: " + dir + ": made at the start");
    return;
  }
  const std::string problem = StateDirectoryCheck(false);
  if (problem.empty()) {
    report.Line("state directory: " + dir + ": holds the notes of the copies");
  } else {
    report.Problem(problem, "no copy could start");
  }
}

// What the host lets other users do around the server: a sticky request directory of
// another user's, hard links to any file.
void CheckHostWarnings(const CheckContext& context, CheckReport& report) {
  if (const std::optional<std::string> host =
          HostDirectoryOf(context.server.config.RequestDir.View())) {
    if (const std::string warning = RequestDirectoryWarning(*host); !warning.empty())
      report.Warning("warning: " + warning, "the request directory's sticky bit");
  }
  if (const std::string warning = HardLinksWarning(); !warning.empty())
    report.Warning("warning: " + warning, "fs.protected_hardlinks");
}

void CheckRequestDirectory(const CheckContext& context, CheckReport& report) {
  const std::string_view dos_dir = context.server.config.RequestDir.View();
  const std::string shown = "request directory: " + DirectoryText(dos_dir);
  const std::optional<std::string> host = HostDirectoryOf(dos_dir);
  if (!host) {
    report.Problem(shown + ": does not answer", "the request directory does not answer");
    return;
  }
  // Each request is read there, and deleted once it is served.
  if (!UserMay(*host, kMayRead | kMayWrite | kMayEnter)) {
    report.Problem(
        shown + ": answers, but " + context.user + " may not read, make and delete files there",
        context.user + " cannot serve the request directory");
  } else {
    report.Line(shown + ": answers; " + context.user + " may read and delete requests there");
  }
  if (!LockDirectoryCheck().empty()) return;  // said on the lock directory's line
  const HostLockProbe probe = ProbeHostDirectoryLock("tarnoreq", *host);
  switch (probe.state) {
    case HostLockProbe::State::kFree: report.Line("server: none serves it"); break;
    case HostLockProbe::State::kHeld:
      // A check of a change to a live server: the server is said, and no failure.
      report.Line(
          "server: tarnoreq" +
          (probe.holderPid != 0 ? " process " + std::to_string(probe.holderPid) : std::string()) +
          " serves it (lock " + probe.lockPath + "); a second start would be refused");
      break;
    case HostLockProbe::State::kUnknown:
      // A start that cannot take the lock is refused.
      report.Problem("server: the lock cannot be looked at: " + probe.problem,
                     "the lock of the request directory cannot be had");
      break;
  }
}

void CheckLog(const CheckContext& context, CheckReport& report) {
  const std::string& log_path = context.logPath;
  if (log_path.empty()) {
    report.Line("log: none (no LOGS line)");
    return;
  }
  const std::string shown = "log: " + Cp437ToUtf8(PathForMessage(log_path));
  if (UnmappedDriveOf(log_path) != 0) {
    report.Problem(shown + ": its drive is not mapped", "the log's drive is not mapped");
    return;
  }
  const std::optional<std::string> directory = HostDirectoryOf(DirectoryPartOf(log_path));
  if (!directory) {
    report.Problem(shown + ": its directory does not answer",
                   "the log's directory does not answer");
    return;
  }
  int error = 0;
  const FileKind kind = FileKindOf(log_path, error);
  if (kind != FileKind::kMissing && kind != FileKind::kRegular) {
    report.Problem(shown + ": it is " + std::string(DescribeFileKind(log_path)),
                   "the log is not a file");
    return;
  }
  // A start opens the log for appending, or makes it: refused, it ends with error 5.
  if (kind == FileKind::kMissing) {
    if (UserMay(*directory, kMayWrite | kMayEnter)) {
      report.Line(shown + ": its directory answers; " + context.user + " may make the log there");
    } else {
      report.Problem(shown + ": its directory answers, but " + context.user +
                         " may not make the log there (a start would end with error 5)",
                     context.user + " cannot make the log");
    }
    return;
  }
  if (UserMay(HostPathOf(log_path), kMayWrite)) {
    report.Line(shown + ": answers; " + context.user + " may write it");
  } else {
    report.Problem(shown + ": answers, but " + context.user +
                       " may not write it (a start would end with error 5)",
                   context.user + " cannot write the log");
  }
}

void CheckCommandFile(const CheckContext& context, CheckReport& report) {
  const ServerConfig& config = context.server.config;
  if (!config.CommandFileOn) return;
  const std::string base = config.CommandFileBase.Str();
  const std::string shown = "command file: " + Cp437ToUtf8(PathForMessage(base + ".SVY"));
  const std::optional<std::string> directory = HostDirectoryOf(DirectoryPartOf(base));
  if (!directory) {
    report.Warning(shown + ": its directory does not answer",
                   "the command file's directory does not answer");
    return;
  }
  // Claimed by a rename in its directory, deleted there once carried out.
  if (UserMay(*directory, kMayWrite | kMayEnter)) {
    report.Line(shown + ": its directory answers; " + context.user +
                " may claim and delete the command file there");
  } else {
    report.Warning(shown + ": its directory answers, but " + context.user +
                       " may not rename and delete there: no command would be carried out",
                   context.user + " cannot claim the command file");
  }
}

void CheckDrives(const CheckContext& context, CheckReport& report) {
  const std::vector<MappedDrive> drives = MappedDrives();
  if (drives.empty()) report.Line("drives: none mapped (TARNO_DRIVE_<L>)");
  for (const MappedDrive& drive : drives) {
    DirectoryIdentity identity;
    const int error = GetDirectoryIdentity(std::string(1, drive.letter) + ":\\", identity);
    const std::string shown = "drive " + DriveText(drive);
    const std::string name = std::string("drive ") + drive.letter + ":";
    if (error != dos_error::kNone) {
      report.Warning(shown + ": does not answer (" + dos_error::Describe(error) + ")",
                     name + " does not answer");
    } else if (!UserMay(drive.value, drive.image ? kMayRead : kMayRead | kMayEnter)) {
      report.Warning(shown + ": answers, but " + context.user + " may not read " +
                         (drive.image ? "the image" : "its root"),
                     context.user + " cannot read " + name);
    } else {
      report.Line(shown + ": answers; " + context.user + " may read it");
    }
  }
}

void CheckCommand(const std::string& label, std::string_view command, bool use_comspec,
                  CheckReport& report) {
  const CommandProgram program = FindCommandProgram("/C " + std::string(command), use_comspec);
  std::string line = label + ": " + Cp437ToUtf8(command) + ": ";
  if (program.builtIn) {
    report.Line(line + "a built-in command");
  } else if (program.why.empty()) {
    report.Line(line + (program.comspec ? "through COMSPEC " : "") + program.path + ": found");
  } else {
    report.Warning(line + "NOT FOUND: " +
                       (program.path.empty() ? std::string() : program.path + ": ") + program.why,
                   label.substr(0, 4) + "'s program is not found");
  }
}

void CheckCommands(const CheckContext& context, CheckReport& report) {
  report.Line("commands: " + InterpreterText());
  const ServerConfig& config = context.server.config;
  for (std::size_t i = 0; i < config.IntervalEvents.size(); ++i) {
    const IntervalEvent& event = config.IntervalEvents[i];
    if (!event.On) continue;
    CheckCommand(
        "CMD" + std::to_string(i + 1) + " every " + std::to_string(event.Minutes) + " minutes",
        event.Command.View(), true, report);
  }
  for (std::size_t i = 0; i < config.DailyEvents.size(); ++i) {
    const DailyEvent& event = config.DailyEvents[i];
    if (!event.On) continue;
    CheckCommand("CMD" + std::to_string(kFirstDailyEvent + static_cast<int>(i)) + " daily at " +
                     Cp437ToUtf8(event.TimeText.View()),
                 event.Command.View(), true, report);
  }
  // The comment command of a request always runs through the built-in interpreter.
  if (config.CommentOn) CheckCommand("CMNT", config.CommentCommand.View(), false, report);
}

// The steps of the check, in the order of their lines; a check of another part of the
// set-up is one more step here.
constexpr CheckStep kCheckSteps[] = {
    CheckUser,        CheckLockDirectory, CheckStateDirectory, CheckRequestDirectory, CheckLog,
    CheckCommandFile, CheckDrives,        CheckCommands,       CheckHostWarnings,
};

}  // namespace

// Takes the log from the running state, not from the configuration, so it reads "none" whenever
// logging is off. Drives are listed as mapped, without a test of whether they answer.
std::string StartUpLine(const Server& server) {
  std::string line = "serving " + DirectoryText(server.config.RequestDir.View());
  line += "; log ";
  line += server.log.LoggingOn ? Cp437ToUtf8(PathForMessage(server.log.LogPath.View())) : "none";
  line += "; drives ";
  const std::vector<MappedDrive> drives = MappedDrives();
  if (drives.empty()) line += "none";
  for (std::size_t i = 0; i < drives.size(); ++i)
    line += (i > 0 ? ", " : "") + DriveText(drives[i]);
  return line + "; commands by " + InterpreterText();
}

int CheckConfiguration(std::ostream& out) {
  // A program object as a start has it, on a console that draws nothing.
  SystemClock clock;
  ConsoleBackend quiet;
  NoKeys keys;
  Console console(quiet, keys, clock);
  SystemCommandRunner commands;
  NoMultitasker multitasker;
  Server server(console, commands, multitasker);

  CheckReport report(out);
  std::string log_path;
  std::vector<ConfigWarning> warnings;
  if (!ReadForCheck(server, report, log_path, warnings)) return report.Finish();
  const CheckContext context{server, log_path, EffectiveUserName()};
  for (const CheckStep step : kCheckSteps) step(context, report);
  // Every line the start would read otherwise than meant counts as a warning.
  for (const ConfigWarning& warning : warnings)
    report.Warning("warning: " + ConfigWarningText(warning),
                   warning.lineNumber != 0
                       ? "TARNOREQ.CFG line " + std::to_string(warning.lineNumber)
                       : std::string("TARNOREQ.CFG"));
  return report.Finish();
}

}  // namespace tarno
