#pragma once

// The end of the second thread that the sealed reader and writer each run: the stop flag
// set under the lock they share with it, the thread woken from its wait and joined.

#include <condition_variable>
#include <mutex>
#include <thread>

inline void StopWorker(std::thread& worker, std::mutex& mutex, std::condition_variable& changed,
                       bool& bStop) {
    if (!worker.joinable()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        bStop = true;
    }
    changed.notify_all();
    worker.join();
}
