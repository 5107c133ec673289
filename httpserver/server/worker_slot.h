// One pooled worker of the server: its thread and the connection handed to
// it. The slot's mutex guards the connection and the flags, and the worker
// waits on `wake` with the condition re-checked under that mutex, so a
// connection or a quit request that arrives while the worker finishes its
// previous connection is never lost.
#ifndef HTTPSERVER_SERVER_WORKER_SLOT_H_
#define HTTPSERVER_SERVER_WORKER_SLOT_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "httpserver/server/http_connection.h"

struct CWorkerSlot {
  std::thread thread;  // not joinable: the slot is never used
  std::mutex mutex;
  std::condition_variable wake;      // a connection was handed over or quit was set
  std::condition_variable finished;  // the worker ended
  std::unique_ptr<CHttpConnection> connection;  // null: idle
  bool quit = false;
  bool ended = false;
};

#endif  // HTTPSERVER_SERVER_WORKER_SLOT_H_
