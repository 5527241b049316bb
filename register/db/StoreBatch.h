#pragma once

#include "shell/Result.h"

#include <memory>

class StoreSession;

// One unit of database work handed whole to the store worker and handed back
// with its outcome: the worker's thread writes it, the main thread reads the
// outcome. Nothing in it is touched by both at once. A table of its own (the
// device rows, a history) brings its own kind of batch.
class StoreBatch {
public:
    virtual ~StoreBatch() = default;
    // Writes on the session's open connection. False when the database
    // failed in a way that may be the connection's: the session then tries
    // once more on a new connection (write starts afresh), if its connection
    // had been kept from an earlier batch.
    virtual bool write(StoreSession& session) = 0;
    // The connection could not be opened; nothing was written.
    virtual void openFailed(const Error& failure) = 0;
};

using StoreBatchPointer = std::shared_ptr<StoreBatch>;
