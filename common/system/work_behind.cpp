// SPDX-License-Identifier: MIT
#include "common/system/work_behind.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace tarno {

WorkBehind::~WorkBehind() { Stop(); }

void WorkBehind::Run(Thread& t) {
  std::unique_lock<std::mutex> lock(t.mutex);
  for (;;) {
    t.changed.wait(lock, [&] { return t.quit || t.work != nullptr; });
    if (t.work == nullptr) return;
    // The caller leaves `work` alone until it is empty again.
    lock.unlock();
    t.work();
    lock.lock();
    t.work = nullptr;
    t.changed.notify_all();
  }
}

void WorkBehind::HandOver(std::function<void()> work) {
  if (!thread_ && !inLine_) {
    auto started = std::make_unique<Thread>();
    // The thread starts with the signals blocked that are blocked while it is made.
    // Those of a fault stay open: blocked, a fault would end the process without the
    // handler that gives the terminal back.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
      sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      started->thread = std::thread([&t = *started] { Run(t); });
      thread_ = std::move(started);
    } catch (const std::system_error&) {
      inLine_ = true;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (!thread_) {
    work();
    return;
  }
  Thread& t = *thread_;
  {
    std::unique_lock<std::mutex> lock(t.mutex);
    t.changed.wait(lock, [&] { return t.work == nullptr; });
    t.work = std::move(work);
  }
  t.changed.notify_all();
}

void WorkBehind::Wait() {
  if (!thread_) return;
  Thread& t = *thread_;
  std::unique_lock<std::mutex> lock(t.mutex);
  t.changed.wait(lock, [&] { return t.work == nullptr; });
}

void WorkBehind::Stop() {
  if (!thread_) return;
  {
    std::unique_lock<std::mutex> lock(thread_->mutex);
    thread_->changed.wait(lock, [&] { return thread_->work == nullptr; });
    thread_->quit = true;
  }
  thread_->changed.notify_all();
  thread_->thread.join();
  thread_.reset();
}

}  // namespace tarno
