#pragma once
// The services' background work, with an owner: the application makes one runner at start-up
// and drains it before the dispatcher and the host go, so no task outlives what it reaches.
//
// Each task runs on a thread of its own: the updater's waits have no time limit, and one that
// never ends must not hold back another. A task watches its stop token; draining asks every
// task to stop and waits for all of them.
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace lumora {

class TaskRunner {
 public:
  using Task = std::function<void(std::stop_token)>;

  TaskRunner() = default;
  ~TaskRunner();  // drains
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  // Starts `task`; once draining has begun it is dropped instead, and false returned.
  bool run(Task task);
  // Asks every task to stop and waits until all have ended. Call from the thread that
  // answers their posted work only once that work is no longer awaited.
  void drain();

 private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void reap_locked(std::list<Worker>& finished);

  std::mutex mutex_;
  std::stop_source stop_;
  std::list<Worker> workers_;
  bool draining_ = false;
};

}  // namespace lumora
