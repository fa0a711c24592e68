// One process-wide pool: jobs wait in a queue; a worker, like the caller, claims task
// indices from the job until none is left. The caller always works on its own job, so
// a job finishes even when every worker is busy elsewhere.
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

#include "FloatMode.h"
#include "ThreadSignalStack.h"

namespace nimbral {
namespace {

struct Job {
    const std::function<void(int)>* task = nullptr;
    // The job whose task called parallelFor for this one, if any: it cannot finish before this one.
    Job* parent = nullptr;
    int count = 0;
    int maxHelpers = 0;
    int helpers = 0;  // under the pool's lock
    unsigned floatMode = 0;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex lock;
    std::condition_variable allDone;
    std::exception_ptr error;
    int descendantsSubmitted = 0;  // under lock: jobs from this one's tasks, or theirs, put in the queue

    // Claims and runs tasks until none is left.
    void work();

    bool descendsFrom(const Job* ancestor) const {
        for (const Job* j = parent; j != nullptr; j = j->parent)
            if (j == ancestor) return true;
        return false;
    }

    // Wakes this job's caller, if it waits, to help the new job.
    void tellOfDescendant() {
        std::lock_guard<std::mutex> guard(lock);
        ++descendantsSubmitted;
        allDone.notify_all();
    }
};

// The job whose task this thread is running, if any.
thread_local Job* runningJob = nullptr;

void Job::work() {
    Job* const outer = runningJob;
    runningJob = this;
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
        try {
            (*task)(i);
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            if (!error) error = std::current_exception();
        }
        if (finished.fetch_add(1) + 1 == count) {
            std::lock_guard<std::mutex> guard(lock);
            allDone.notify_all();
        }
    }
    runningJob = outer;
}

class Pool {
public:
    explicit Pool(int threads) {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([this] {
                const ThreadSignalStack signalStack;
                runAsBatchWork();
                run();
            });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int size() const { return static_cast<int>(threads_.size()); }

    void submit(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back(job);
        }
        wake_.notify_all();
    }

    void withdraw(const std::shared_ptr<Job>& job) {
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    }

    // Runs tasks of a job this thread was taken on for, in its caller's float mode, until none is left.
    void help(const std::shared_ptr<Job>& job) {
        setFloatMode(job->floatMode);
        job->work();
        withdraw(job);
    }

    // A job with unclaimed tasks and room for a helper that the given one waits on, taken as
    // helped; none if there is no such job.
    std::shared_ptr<Job> claimDescendant(const Job& ancestor) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& j : jobs_)
            if (j->helpers < j->maxHelpers && j->next.load() < j->count && j->descendsFrom(&ancestor)) {
                ++j->helpers;
                return j;
            }
        return nullptr;
    }

private:
    void run() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this, &job] {
                    job = nextJobWithRoom();
                    return stopping_ || job != nullptr;
                });
                if (stopping_) return;
                ++job->helpers;
            }
            help(job);
        }
    }

    // The oldest job that still has unclaimed tasks and room for a helper; jobs with
    // every task claimed leave the queue.
    std::shared_ptr<Job> nextJobWithRoom() {
        jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                                   [](const std::shared_ptr<Job>& j) { return j->next.load() >= j->count; }),
                    jobs_.end());
        for (const auto& j : jobs_)
            if (j->helpers < j->maxHelpers) return j;
        return nullptr;
    }

    std::vector<std::thread> threads_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

Pool& pool() {
    static Pool shared(renderWorkerCount());
    return shared;
}

std::atomic<int> workerLimit{-1};

}  // namespace

void runAsBatchWork() {
    // For this thread only (Linux threads each have their own policy), and only from the normal
    // policy: a thread someone made real-time or idle stays so. Advice: where it is refused, the
    // thread runs as before.
    if (sched_getscheduler(0) != SCHED_OTHER) return;
    const sched_param param{};
    sched_setscheduler(0, SCHED_BATCH, &param);
}

void limitRenderWorkers(int count) {
    workerLimit.store(count);
}

// The cores this process may run on: those it is pinned to (taskset, a container's cpuset)
// where the system says, else all of them. Taken once, so every pool and piece count agrees.
int usableCores() {
    static const int cores = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
        return static_cast<int>(std::thread::hardware_concurrency());
    }();
    return cores;
}

int renderWorkerCount() {
    return std::max(1, usableCores() - 2);
}

void parallelFor(int count, const std::function<void(int)>& task) {
    if (count <= 0) return;
    auto job = std::make_shared<Job>();
    job->task = &task;
    job->count = count;
    job->floatMode = floatMode();
    const int limit = workerLimit.load();
    job->maxHelpers = std::min(count - 1, limit < 0 ? renderWorkerCount() : limit);
    const bool shared = job->maxHelpers > 0;
    job->parent = runningJob;
    if (shared) {
        pool().submit(job);
        for (Job* a = job->parent; a != nullptr; a = a->parent) a->tellOfDescendant();
    }
    job->work();
    // Until the last task is done, this thread helps the jobs that tasks of this one started (a
    // task that spreads its own work over the cores): it would otherwise wait idle while they run
    // on fewer threads.
    const unsigned mode = floatMode();
    for (;;) {
        int seen = 0;
        {
            std::lock_guard<std::mutex> guard(job->lock);
            if (job->finished.load() >= job->count) break;
            seen = job->descendantsSubmitted;
        }
        bool helped = false;
        while (const std::shared_ptr<Job> descendant = pool().claimDescendant(*job)) {
            pool().help(descendant);
            helped = true;
        }
        if (helped) setFloatMode(mode);
        std::unique_lock<std::mutex> guard(job->lock);
        job->allDone.wait(guard, [&] { return job->finished.load() >= job->count || job->descendantsSubmitted != seen; });
    }
    if (shared) pool().withdraw(job);
    if (job->error) std::rethrow_exception(job->error);
}

}  // namespace nimbral
