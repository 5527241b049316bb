#pragma once

#include "register/db/DatabaseSettings.h"
#include "register/db/StoreBatch.h"

#include <QObject>
#include <QThread>

#include <memory>

class StoreSession;

// Writes batches on a thread and a database connection of its own, so a
// slow or frozen database server never holds the event loop: the main thread
// hands a batch over and gets it back, written, through queued signals.
// Batches are written one after the other in the order they were handed over.
class StoreWorker final : public QObject {
    Q_OBJECT
public:
    explicit StoreWorker(const DatabaseSettings& settings, QObject* parent = nullptr);
    // Waits for the batch being written (bounded by the driver's time-outs).
    ~StoreWorker() override;
    StoreWorker(const StoreWorker&) = delete;
    StoreWorker& operator=(const StoreWorker&) = delete;

    // Main thread. The worker owns the batch until written() hands it back.
    void submit(StoreBatchPointer batch);
    // Ends the thread once the batches handed over are written; false when
    // it did not end within timeoutMs (the thread is then left to end on its
    // own when the process does).
    bool stop(int timeoutMs);

signals:
    // Delivered on the main thread, in the order of submit.
    void written(StoreBatchPointer batch);

private:
    class Writer;
    // On the heap: a thread still blocked in the driver at stop is left
    // running, never destroyed.
    QThread* m_thread = nullptr;
    Writer* m_writer = nullptr;
    bool m_stopped = false;
};
