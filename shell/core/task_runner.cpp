#include "shell/core/task_runner.hpp"

#include <utility>

namespace lumora {

TaskRunner::~TaskRunner() { drain(); }

bool TaskRunner::run(Task task) {
  std::list<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    if (draining_) return false;
    reap_locked(finished);
    auto worker = workers_.emplace(workers_.end());
    worker->thread = std::thread([this, worker, task = std::move(task), stop = stop_.get_token()] {
      task(stop);
      std::lock_guard done_lock(mutex_);
      worker->done = true;
    });
  }
  // Finished threads are joined outside the lock; each has only its last instructions left.
  for (auto& w : finished) w.thread.join();
  return true;
}

void TaskRunner::reap_locked(std::list<Worker>& finished) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    auto next = std::next(it);
    if (it->done) finished.splice(finished.end(), workers_, it);
    it = next;
  }
}

void TaskRunner::drain() {
  std::list<Worker> all;
  {
    std::lock_guard lock(mutex_);
    draining_ = true;
  }
  // Outside the lock: stop callbacks run here, and tasks take the lock as they end.
  stop_.request_stop();
  {
    std::lock_guard lock(mutex_);
    all.splice(all.end(), workers_);
  }
  for (auto& w : all) w.thread.join();
}

}  // namespace lumora
