// SPDX-License-Identifier: MIT
#include "common/console/key_decoder.h"

#include <algorithm>
#include <limits>

#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// Turns the byte stream of a terminal into key numbers. Feed collects bytes in pending_, and Next
// lets TakeOne cut sequences off its front until a key is queued or more bytes are needed. Since a
// lone ESC looks like the start of a longer sequence, an incomplete one waits until kEscapeWaitMs
// has passed since the last byte. DecodingKeySource drives this from a byte source and a clock:
// KeyWaiting polls and parks a key in ready_, which ReadKey hands out before it waits for more.
constexpr std::size_t kLongestSequence = 32;

int Extended(int scan) { return kExtendedKey + scan; }

// The final byte of "CSI ... x" or "SS3 x" as a key; 0 for one we do not know.
int CursorKey(char final_byte) {
  switch (final_byte) {
    case 'A': return Extended(kScanUp);
    case 'B': return Extended(kScanDown);
    case 'C': return Extended(kScanRight);
    case 'D': return Extended(kScanLeft);
    case 'H': return Extended(kScanHome);
    case 'F': return Extended(kScanEnd);
    case 'P': return Extended(kScanF1);
    case 'Q': return Extended(kScanF1 + 1);
    case 'R': return Extended(kScanF1 + 2);
    case 'S': return Extended(kScanF1 + 3);
    case 'Z': return Extended(kScanShiftTab);
    default: return 0;
  }
}

// "CSI n ~" as the VT220 numbered its editing and function keys.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Extended(kScanHome);
    case 2: return Extended(kScanInsert);
    case 3: return Extended(kScanDelete);
    case 4:
    case 8: return Extended(kScanEnd);
    case 5: return Extended(kScanPageUp);
    case 6: return Extended(kScanPageDown);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return Extended(kScanF1 + n - 11);
    // The numbering skips 16, so the offset is counted afresh: 15 gives kScanF1 + 4, 17 gives
    // kScanF1 + 5 and 21 gives kScanF1 + 9.
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return Extended(kScanF1 + 5 + n - 17);
    case 23: return Extended(kScanF11);
    case 24: return Extended(kScanF12);
    default: return 0;
  }
}

// Alt with a letter or a digit, as the PC keyboard gave it: an extended key.
int AltKey(char c) {
  static constexpr char kRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan code of the first key in each row; the others follow in order, so 's', second in its row,
  // gives 30 + 1 = 31.
  static constexpr int kFirst[] = {16, 30, 44};
  const char lower = LowerAscii(c);
  for (int r = 0; r < 3; ++r)
    for (int i = 0; kRows[r][i] != '\0'; ++i)
      if (kRows[r][i] == lower) return Extended(kFirst[r] + i);
  if (c >= '1' && c <= '9') return Extended(120 + c - '1');
  // 0 stands after 9 on the keyboard: '9' gives 120 + 8 = 128, so '0' gives 129.
  if (c == '0') return Extended(129);
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ms) {
  // An empty read must not renew lastByteMs_, or repeated polling would keep putting off the
  // moment a lone ESC counts as Esc.
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByteMs_ = now_ms;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return lastByteMs_ + kEscapeWaitMs;
}

std::optional<int> KeyDecoder::Next(std::int64_t now_ms) {
  const bool timed_out = now_ms - lastByteMs_ >= kEscapeWaitMs;
  // A sequence that gives no key still returns true, so the loop goes on to the bytes behind it;
  // false means the rest is incomplete and stays pending.
  while (keys_.empty() && !pending_.empty())
    if (!TakeOne(timed_out)) break;
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

// Handles one key or sequence at the front of pending_, which must not be empty. Returns true when
// bytes were removed, even if they gave no key, and false when more bytes are needed. Once
// timed_out is set, incomplete input is removed too, so it cannot block later keys.
bool KeyDecoder::TakeOne(bool timed_out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  const unsigned char b = byte(0);
  const bool after_cr = afterCr_;
  // Cleared for whatever comes next, so only a line feed directly after a carriage return is
  // swallowed: CR LF gives one Enter, CR LF LF gives two.
  afterCr_ = false;
  auto take = [&](std::size_t length, int key) {
    pending_.erase(0, length);
    if (key > 0) keys_.push_back(key);  // 0: nothing to give
    return true;
  };

  if (b == 0x1B) {
    if (pending_.size() == 1) return timed_out ? take(1, kKeyEscape) : false;
    const unsigned char b1 = byte(1);
    if (b1 == '[') {
      // Linux console function keys: ESC [ [ A to ESC [ [ E.
      if (pending_.size() >= 3 && byte(2) == '[') {
        if (pending_.size() == 3) return timed_out ? take(3, 0) : false;
        const unsigned char f = byte(3);
        return take(4, f >= 'A' && f <= 'E' ? Extended(kScanF1 + f - 'A') : 0);
      }
      std::size_t i = 2;
      bool private_marker = false;
      // Only the first parameter chooses the key. In ESC [ 3 ; 5 ~ the 3 is kept at the semicolon,
      // the 5 is ignored, and TildeKey(3) gives Delete. A missing first parameter counts as 0.
      int first_number = -1;
      int number = 0;
      bool in_number = false;
      for (; i < pending_.size(); ++i) {
        const unsigned char c = byte(i);
        if (c >= '0' && c <= '9') {
          number = number * 10 + (c - '0');
          // Keeps a long run of digits from overflowing the int.
          if (number > 9999) number = 9999;
          in_number = true;
        } else if (c >= 0x30 && c <= 0x3F) {  // ; and the private markers < = > ?
          if (c != ';') private_marker = true;
          if (first_number < 0) first_number = in_number ? number : 0;
          number = 0;
          in_number = false;
        } else if (c >= 0x20 && c <= 0x2F) {
          // intermediate bytes
        } else if (c >= 0x40 && c <= 0x7E) {
          if (first_number < 0) first_number = in_number ? number : 0;
          int key = 0;
          // Sequences with a private marker are removed whole but give no key.
          if (!private_marker) key = c == '~' ? TildeKey(first_number) : CursorKey(char(c));
          return take(i + 1, key);
        } else {
          // The byte at i itself stays pending and is decoded afresh by the next call.
          return take(i, 0);  // broken off by a control byte: drop what came
        }
        // A sequence without a final byte is given up after 32 bytes, so that it cannot swallow
        // input without limit.
        if (i + 1 >= kLongestSequence) return take(i + 1, 0);
      }
      return timed_out ? take(pending_.size(), 0) : false;
    }
    if (b1 == 'O') {
      if (pending_.size() == 2) return timed_out ? take(2, 0) : false;
      return take(3, CursorKey(char(byte(2))));
    }
    // Alt arrives as ESC before the character. Both bytes are removed even when AltKey knows no
    // key for it.
    if (b1 >= 0x20 && b1 < 0x7F) return take(2, AltKey(char(b1)));
    return take(1, kKeyEscape);  // ESC, then whatever follows on its own
  }
  if (b == '\r') {
    afterCr_ = true;
    return take(1, kKeyEnter);
  }
  if (b == '\n') return take(1, after_cr ? 0 : kKeyEnter);
  if (b == 0x7F || b == 0x08) return take(1, kKeyBackspace);
  if (b == 0) return take(1, 0);
  if (b < 0x80) return take(1, b);

  const std::size_t length = Utf8SequenceLength(b);
  if (length == 0) return take(1, 0);  // not a lead byte
  // A wrong continuation byte drops only the bytes before it: for C3 41, C3 is discarded and 41 is
  // then read as 'A'.
  for (std::size_t i = 1; i < length && i < pending_.size(); ++i)
    if ((byte(i) & 0xC0) != 0x80) return take(i, 0);
  if (pending_.size() < length) return timed_out ? take(pending_.size(), 0) : false;
  const std::string_view sequence(pending_.data(), length);
  const std::string cp437 = Utf8ToCp437(sequence, 0);
  int key = 0;
  // Only a single code page 437 character from 32 up becomes a key.
  if (cp437.size() == 1 && static_cast<unsigned char>(cp437[0]) >= 32)
    key = static_cast<unsigned char>(cp437[0]);
  return take(length, key);  // a glyph of the control codes is no control key: dropped
}

bool DecodingKeySource::KeyWaiting() {
  // A key found earlier stays parked until ReadKey takes it, so repeated calls neither lose nor
  // reorder keys.
  if (ready_) return true;
  if (!ended_) {
    auto bytes = bytes_.Read(0);
    if (!bytes)
      ended_ = true;
    else
      decoder_.Feed(*bytes, clock_.MonotonicMilliseconds());
  }
  // After the end of input no byte can complete a sequence, so a time far in the future makes it
  // count as timed out; half the maximum leaves room for the subtraction in Next.
  const std::int64_t now =
      ended_ ? std::numeric_limits<std::int64_t>::max() / 2 : clock_.MonotonicMilliseconds();
  ready_ = decoder_.Next(now);
  return ready_.has_value();
}

int DecodingKeySource::ReadKey() {
  if (ready_) {
    const int key = *ready_;
    ready_.reset();
    return key;
  }
  for (;;) {
    const std::int64_t now = clock_.MonotonicMilliseconds();
    if (ended_) {
      // What waits at the end is complete now: a lone ESC is Esc.
      auto key = decoder_.Next(std::numeric_limits<std::int64_t>::max() / 2);
      return key ? *key : kEndOfInput;
    }
    if (auto key = decoder_.Next(now)) return *key;
    // With nothing pending there is no deadline and the timeout stays -1; otherwise the wait
    // covers just the time left. If the last byte came 10 ms ago, that is kEscapeWaitMs - 10.
    int timeout = -1;
    if (auto deadline = decoder_.Deadline())
      timeout = int(std::max<std::int64_t>(0, *deadline - now));
    auto bytes = bytes_.Read(timeout);
    if (!bytes) {
      // ended_ is never reset: the loop now drains the decoder, and once it is empty further calls
      // return kEndOfInput without reading.
      ended_ = true;
      continue;
    }
    decoder_.Feed(*bytes, clock_.MonotonicMilliseconds());
  }
}

}  // namespace tarno
