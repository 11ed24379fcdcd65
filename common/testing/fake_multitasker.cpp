// SPDX-License-Identifier: MIT
#include "common/testing/fake_multitasker.h"

namespace tarno {

// Logs calls in order; a second begin or a stray end sets the nested flag for good, but the call
// still takes effect.
bool FakeMultitasker::Detect(std::uint16_t& version) {
  calls_.push_back("detect");
  version = present_ ? version_ : 0;
  return present_;
}

void FakeMultitasker::BeginCritical() {
  calls_.push_back("begin");
  if (inside_) nested_ = true;
  inside_ = true;
}

void FakeMultitasker::EndCritical() {
  calls_.push_back("end");
  if (!inside_) nested_ = true;
  inside_ = false;
}

}  // namespace tarno
