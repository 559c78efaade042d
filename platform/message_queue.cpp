#include "platform/message_queue.h"

#include <chrono>

namespace falare::platform {

void MessageQueue::Post(const Message& m) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(m);
    waker = waker_;
  }
  cond_.notify_all();
  if (waker) waker();
}

bool MessageQueue::Take(Message& out) {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

bool MessageQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

bool MessageQueue::Wait(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs < 0) {
    cond_.wait(lock, [&] { return !queue_.empty(); });
    return true;
  }
  return cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue_.empty(); });
}

void MessageQueue::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

void MessageQueue::Clear() {
  std::lock_guard lock(mutex_);
  queue_.clear();
}

MessageQueue& ConsoleQueue() {
  // Library threads (sound, Speech Dispatcher) may still post while the process ends, after
  // static objects are destroyed: the queue lives until the process is gone.
  static MessageQueue* queue = new MessageQueue;
  return *queue;
}

}  // namespace falare::platform
