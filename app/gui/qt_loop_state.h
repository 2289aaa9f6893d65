#pragma once
// What QtUiLoop shares with the calls it posted and the workers waiting for
// them: a call may outlive the loop in Qt's queue, and a worker may wait on a
// loop that is going away.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QObject;

namespace vk::gui::detail {

struct QtLoopState {
  std::mutex mutex;                 // guards receiver
  QObject* receiver = nullptr;      // lives on the GUI thread; null once gone
  std::atomic<bool> quit{false};
  std::thread::id uiThread;
  // Workers in RunAndWait wait here for their call or for the loop to quit.
  std::mutex waitMutex;
  std::condition_variable changed;

  void MarkQuit() {
    quit = true;
    std::lock_guard lock(waitMutex);
    changed.notify_all();
  }
};

}  // namespace vk::gui::detail
