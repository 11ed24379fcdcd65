// SPDX-License-Identifier: MIT
#pragma once
// One piece of work at a time done on a thread of its own while the caller goes on:
// the caller fills one buffer while the thread works through the one handed over
// before it. The thread is started by the first hand-over; where no thread can be had
// the work is done in line, at its hand-over, and nothing else changes. The thread takes
// no signals but those of its own faults: the others' handlers run on the program's own
// threads, as they always have.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarno {

class WorkBehind {
 public:
  WorkBehind() = default;
  WorkBehind(const WorkBehind&) = delete;
  WorkBehind& operator=(const WorkBehind&) = delete;
  // Waits for the work handed over, then ends the thread.
  ~WorkBehind();

  // Waits for the work handed over before, then starts `work` behind. `work` must not
  // throw: what it must report it keeps for the caller to read after Wait.
  void HandOver(std::function<void()> work);
  // Returns once the work handed over is done: what it wrote is the caller's again.
  void Wait();
  // Waits, and ends the thread; a later hand-over starts another.
  void Stop();
  // Whether the work handed over runs on the thread (false: it was done in line).
  bool OnThread() const { return thread_ != nullptr; }

 private:
  struct Thread {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> work;  // the hand-over in progress, if any
    bool quit = false;
  };
  static void Run(Thread& t);
  std::unique_ptr<Thread> thread_;
  bool inLine_ = false;  // no thread could be had
};

}  // namespace tarno
