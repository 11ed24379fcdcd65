#pragma once
// The DESQview multitasker's four services behind an interface. There is no DESQview
// on Linux: NoMultitasker reports it absent and does nothing. FakeMultitasker lets
// tests drive the detected path and see the order of the calls.

#include <cstdint>
#include <string>
#include <vector>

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
