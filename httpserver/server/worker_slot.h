// One pooled worker of the server: its thread, which accepts connections on
// the server's listener and serves them itself. The slot's mutex guards the
// flags, and the worker waits on `wake` with its condition (the quit flag,
// or a listener to accept on) re-checked under that mutex, so a quit
// request or a listener opened while the worker looks is never missed.
#ifndef HTTPSERVER_SERVER_WORKER_SLOT_H_
#define HTTPSERVER_SERVER_WORKER_SLOT_H_

#include <condition_variable>
#include <mutex>
#include <thread>

struct CWorkerSlot {
  std::thread thread;  // not joinable: the slot is never used
  std::mutex mutex;
  std::condition_variable wake;      // quit was set or the listener opened
  std::condition_variable finished;  // the worker ended
  bool quit = false;
  bool ended = false;
};

#endif  // HTTPSERVER_SERVER_WORKER_SLOT_H_
