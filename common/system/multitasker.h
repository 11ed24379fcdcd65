// SPDX-License-Identifier: MIT
#pragma once
// The DESQview multitasker's four services behind an interface. There is no DESQview
// on Linux: NoMultitasker reports it absent and does nothing. Tests use a fake
// (common/testing) to drive the detected path and see the order of the calls.

#include <cstdint>

namespace tarno {

class Multitasker {
 public:
  virtual ~Multitasker() = default;
  // Installation check: true when present, with the version word (high byte major,
  // low byte minor) in `version`; false and 0 when absent.
  virtual bool Detect(std::uint16_t& version) = 0;
  virtual void Pause() = 0;          // give up the time slice
  virtual void BeginCritical() = 0;  // no task switch until EndCritical
  virtual void EndCritical() = 0;
};

class NoMultitasker : public Multitasker {
 public:
  bool Detect(std::uint16_t& version) override {
    version = 0;
    return false;
  }
  void Pause() override {}
  void BeginCritical() override {}
  void EndCritical() override {}
};

}  // namespace tarno
