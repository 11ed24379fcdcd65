// SPDX-License-Identifier: MIT
#pragma once
// TARNOREQ's program-wide state records and the program object that owns them with
// the services it reaches the system through.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/console/console.h"
#include "common/dos/directory_watch.h"
#include "common/dos/dos_drives.h"
#include "common/dos/file_kind.h"
#include "common/dos/held_directory.h"
#include "common/dos/host_directory_lock.h"
#include "common/dos/text_file.h"
#include "common/dos/watched_listing.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/journal_stream.h"
#include "common/system/multitasker.h"
#include "common/system/program_halt.h"
#include "common/system/service_notifier.h"
#include "common/text/bounded_text.h"
#include "server/server_files.h"
#include "server/written_files.h"

namespace tarno {

// One of the four configured commands: its CMD line's command. The event exists only
// once that line was read (On): a TIM line alone does nothing.
struct EventCommand {
  BoundedText Command{255};
  bool On = false;
};
// Events 1 and 2 (TIM1, TIM2): every Minutes minutes.
struct IntervalEvent : EventCommand {
  std::int32_t Minutes = 0;
};
// Events 3 and 4 (TIM3, TIM4): once a day, when the time of day reaches Seconds (the
// TIM value as written is TimeText, for the events panel).
struct DailyEvent : EventCommand {
  BoundedText TimeText{255};
  std::int32_t Seconds = 0;
};
constexpr int kIntervalEvents = 2;  // events 1 and 2
constexpr int kDailyEvents = 2;     // events 3 and 4
constexpr int kFirstDailyEvent = kIntervalEvents + 1;

// Settings read from TARNOREQ.CFG.
struct ServerConfig {
  BoundedText RequestDir{255};
  BoundedText CommandFileBase{255};
  bool CommandFileOn = false;
  std::int32_t ScanSeconds = 0;
  BoundedText PathSetting{255};
  std::array<IntervalEvent, kIntervalEvents> IntervalEvents{};  // events 1, 2
  std::array<DailyEvent, kDailyEvents> DailyEvents{};           // events 3, 4
  BoundedText CommentCommand{255};
  bool CommentOn = false;
  // HOST ON: requests may name host and relative paths, and follow links out of the
  // drives' trees, as before the drives alone were served.
  bool HostOn = false;
  // KEEP: a start serves the request files changed less than this many seconds ago
  // (a restart loses none) instead of deleting them; 0 deletes them all.
  std::int32_t KeepSeconds = 0;

  // Event 1 to 4 by its number, for the CMD lines that every event has.
  EventCommand& Event(int number) {
    return number < kFirstDailyEvent
               ? static_cast<EventCommand&>(IntervalEvents[number - 1])
               : static_cast<EventCommand&>(DailyEvents[number - kFirstDailyEvent]);
  }
};

// The clock values as last read, and the texts built from them.
struct ClockState {
  std::int32_t year = 0, month = 0, day = 0;
  std::int32_t hour = 0, minute = 0, second = 0, hundredths = 0;
  BoundedText DateText{10};
  BoundedText StampText{11};
  BoundedText ClockText{8};
  std::int32_t DayNumber = 0;
  std::int32_t NowSeconds = 0;
};

// A descriptor the state owns: closed when another takes its place, and at the end.
class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  ~OwnedDescriptor() { Reset(); }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  void Reset(int fd = -1);
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The fields of the request being handled.
struct RequestState {
  BoundedText RequestName{255};
  // The request file's name as the request directory holds it: the file is opened and
  // deleted under this name in the directory held open, never by a path built anew.
  std::string hostName;
  // The request file as opened, and a descriptor of it: the one passed over if it
  // cannot be deleted.
  FileIdentity opened;
  OwnedDescriptor openedFile;
  BoundedText CopyCommand{255};
  BoundedText SourcePath{255};
  BoundedText DestinationPath{255};
  BoundedText DestinationDir{255};
  BoundedText TempName{255};
  BoundedText DestinationName{255};
  BoundedText ThirdLine{255};
  BoundedText DriveText{255};
  BoundedText SourceSizeText{255};
  std::int16_t OpenAttempts = 0;
  TextFile requestFile;
  // The open request file is written and may be read (else it stays for a later pass).
  bool written = true;
  // A delivery is in hand (from the temporary's creation to the log's line): a stop
  // lets it finish.
  bool delivering = false;
  // Why the request was refused or not delivered, for the journal line after its
  // "REQ Error" or "ERR" line; empty when it went well.
  std::string failureReason;
  // The drive texts listed to wake their drives in this pass (upper-cased): a drive is
  // listed once a pass, not once for each request that names it.
  std::set<std::string> wokenDrives;
};

// The activity log file.
struct LogState {
  bool LoggingOn = false;
  BoundedText LogPath{255};
  BoundedText LogBaseName{255};
  TextFile file;
};

// Beside each event of ServerConfig, in the same order.
struct EventState {
  // NowSeconds when each interval event last ran, or when its timer was last re-based
  // (start-up, day change).
  std::array<std::int32_t, kIntervalEvents> LastRun{};
  // Each daily event's time counts as already passed for today.
  std::array<bool, kDailyEvents> Passed{};
  // A daily event may still run before the next day change (one flag for both).
  bool DailyArmed = false;
};

struct LoopState {
  std::uint16_t SavedTextMode = 0;
  std::int32_t LastDayNumber = 0;
  bool EscPressed = false;
  bool KillRequested = false;
  bool Rereading = false;
  // A stop signal lets the copy in hand finish for this many seconds
  // (TARNO_STOP_SECONDS); a second stop signal calls it off at once.
  std::int32_t StopSeconds = 90;
  // When the stop was first seen while a delivery was in hand (the clock's monotonic
  // milliseconds), -1 before.
  std::int64_t stopSeenAt = -1;
};

// A wait on something another program holds or that does not answer (the log, the
// configuration, a drive, a lock): when it began and whether the sysop was told that
// it lasts. The idle wait between passes is none.
struct StallState {
  std::string what;         // "the log /var/log/tarnoreq/ACTIVITY.LOG", empty: none
  std::int64_t since = -1;  // the clock's monotonic milliseconds
  bool said = false;        // the warning was given
  bool busyNoted = false;   // the retrying status is in the journal once
};

// A request file that its writer held locked at every try of a pass: since when, and
// whether that was said.
struct HeldRequest {
  std::int64_t since = 0;
  bool said = false;
};

// The configured directories as host paths, resolved once per configuration read and
// again only when they stop answering; the lock that keeps every other server of the
// host off the request directory, whatever user runs it.
struct ConfiguredPaths {
  std::string RequestDir;        // host directory with a final "/"; empty: not resolved
  std::string CommandFileBase;   // host directory of the command file + its base name
  std::string RequestDirOnHost;  // the request directory's host path as it is on disc
  bool RequestDirMissing = false;
  HostDirectoryLock requestDirLock{"tarnoreq"};
};

// Files of the request directory that could not be deleted, by device and inode, each
// held open (O_PATH) where it can be, so that its inode number is no new file's while
// the server remembers it, and it is forgotten once it has no name left.
struct UndeletableFiles {
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> files;  // identity, descriptor or -1
  UndeletableFiles() = default;
  ~UndeletableFiles();  // closes the descriptors
  UndeletableFiles(const UndeletableFiles&) = delete;
  UndeletableFiles& operator=(const UndeletableFiles&) = delete;
};

// The kinds of entries passed over that were said in the pass in hand, each with how
// many more of it the pass met (passed_over.h).
struct PassNotes {
  std::map<std::string, std::uint64_t> more;
  // The pass ran out of descriptors; that was said (once, until a pass has enough).
  bool outOfDescriptors = false;
  bool outOfDescriptorsSaid = false;
};

// The note file of the temporaries in the state directory, open while it is in use.
struct TemporaryNoteFile {
  int fd = -1;
  std::string path;
  TemporaryNoteFile() = default;
  ~TemporaryNoteFile();  // closes it
  TemporaryNoteFile(const TemporaryNoteFile&) = delete;
  TemporaryNoteFile& operator=(const TemporaryNoteFile&) = delete;
};

// Lines for standard error, held while the status screen is on that terminal.
struct HeldReport {
  LinePriority priority = LinePriority::kPlain;
  std::string line;
};
struct SysopReports {
  bool hold = false;
  std::vector<HeldReport> held;
};

struct MultitaskerState {
  bool DesqviewPresent = false;
  std::uint16_t DesqviewVersion = 0;
};

// The program object: every record, and the services of the platform layer.
struct Server {
  Server(Console& console_, CommandRunner& commands_, Multitasker& multitasker_)
      : console(console_), commands(commands_), multitasker(multitasker_) {}

  DosDrives drives;  // the drive table and its caches, in use while the program lives
  DosDrivesScope drivesScope{drives};
  ServerConfig config;
  ClockState clock;
  RequestState request;
  LogState log;
  EventState events;
  LoopState loop;
  MultitaskerState desqview;
  ConfiguredPaths paths;
  // The request directory, held open while its requests are handled (a scan, the
  // start-up's clean-up).
  HeldDirectory requestDirectory;
  // Its request files from one pass to the next, looked at again only where they
  // changed.
  WatchedListing requestListing{std::string(kRequestPattern)};
  // Entries under a request's name that are no ordinary files (a FIFO, a directory, a
  // link), and what stands under the command file's name when it is none: each is
  // reported once, by host name and identity.
  std::map<std::string, FileIdentity> reportedEntries;
  FileIdentity reportedCommandFile;
  // Entries of the request directory that could not be deleted: passed over from then
  // on (passed_over.h).
  UndeletableFiles undeletable;
  PassNotes passNotes;
  // The note of the temporaries (temporary_note.h) of the request directory served.
  TemporaryNoteFile noteFile;
  SysopReports reports;
  StallState stall;
  // Request files held locked by their writers, by host name, across passes.
  std::map<std::string, HeldRequest> heldRequests;
  // Request files, and the command file, seen not yet written whole.
  SettlingFiles settlingRequests;
  SettlingFiles settlingCommandFile;
  std::array<BoundedText, 10> ActivityLines{};  // line 1 (newest) at index 0
  char displayKind = 'C';
  // Headless journal: the idle status is noted once after each other status, not on
  // every pass.
  bool IdleStatusNoted = false;

  Console& console;  // brings the clock: console.GetClock()
  CommandRunner& commands;
  Multitasker& multitasker;
  // Wakes the wait between passes when a file arrives; none in most tests, where the
  // waits then run on the clock alone.
  DirectoryWatch* watch = nullptr;
  // Tells the service manager how the server stands; the default tells nobody.
  ServiceNotifier noService;
  ServiceNotifier* service = &noService;
};

}  // namespace tarno
