// SPDX-License-Identifier: MIT
#pragma once
// A multitasker for tests: reports DESQview present or absent as told and records
// the order of the calls.

#include <cstdint>
#include <string>
#include <vector>

#include "common/system/multitasker.h"

namespace tarno {

class FakeMultitasker : public Multitasker {
 public:
  FakeMultitasker(bool present, std::uint16_t version) : present_(present), version_(version) {}
  bool Detect(std::uint16_t& version) override;
  void Pause() override { calls_.push_back("pause"); }
  void BeginCritical() override;
  void EndCritical() override;
  // "detect", "pause", "begin", "end", in order.
  const std::vector<std::string>& Calls() const { return calls_; }
  bool Nested() const { return nested_; }  // a begin inside a region, or an end outside one

 private:
  bool present_;
  std::uint16_t version_;
  bool inside_ = false;
  bool nested_ = false;
  std::vector<std::string> calls_;
};

}  // namespace tarno
