// SPDX-License-Identifier: MIT
#pragma once
// Terminal bytes to PC keys. Printable ASCII as it is; UTF-8 back to code page 437
// (characters it lacks dropped); CR and LF both Enter (an LF right after a CR is the
// same line end); 127 and 8 Backspace; the escape sequences of arrow, editing and
// function keys taken whole as extended keys (kExtendedKey + the PC scan code); an
// ESC not followed by more within 50 ms is the Esc key.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/console/keyboard.h"
#include "common/system/clock.h"

namespace tarno {

// PC scan codes of the extended keys the decoder gives.
enum PcScan : int {
  kScanF1 = 59,
  kScanF10 = 68,
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanF11 = 133,
  kScanF12 = 134,
  kScanShiftTab = 15,
};

class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 50;

  // Bytes as they came from the terminal, at the given time (milliseconds).
  void Feed(std::string_view bytes, std::int64_t now_ms);
  // The next whole key, or nullopt while more bytes (or time) are needed.
  std::optional<int> Next(std::int64_t now_ms);
  // When a waiting prefix (a lone ESC, a part of a sequence) times out, if one waits.
  std::optional<std::int64_t> Deadline() const;

 private:
  // Tries to take one key off the front of pending_; false when the front is an
  // unfinished sequence.
  bool TakeOne(bool timed_out);

  std::string pending_;
  std::deque<int> keys_;
  std::int64_t lastByteMs_ = 0;
  bool afterCr_ = false;
};

// Where the decoder's bytes come from (the terminal, or a fake in tests).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Waits up to timeout_ms (-1 without limit, 0 not at all) and gives what arrived,
  // empty when nothing did; nullopt when no more will come (end of input, a stop).
  virtual std::optional<std::string> Read(int timeout_ms) = 0;
  // The descriptor the bytes come from, -1 when there is none.
  virtual int Descriptor() const { return -1; }
};

// Keys decoded from a byte source, timed by the clock.
class DecodingKeySource : public KeySource {
 public:
  DecodingKeySource(ByteSource& bytes, Clock& clock) : bytes_(bytes), clock_(clock) {}
  bool KeyWaiting() override;
  int ReadKey() override;
  int WaitDescriptor() const override { return ended_ ? -1 : bytes_.Descriptor(); }

 private:
  std::optional<int> ready_;
  ByteSource& bytes_;
  Clock& clock_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace tarno
