// A record, in the data folder, of each write in progress into a folder of the user's (an export), so
// that a later start can remove the temporary file a killed write left there, and nothing else.
#pragma once

#include <filesystem>
#include <string>

namespace nimbral {

class PendingWriteJournal {
public:
    // Records live in `folder` (created on demand).
    explicit PendingWriteJournal(std::filesystem::path folder);

    // One write's record; it goes when the write has ended, whichever way.
    class Entry {
    public:
        Entry() = default;
        Entry(Entry&& other) noexcept;
        Entry& operator=(Entry&& other) noexcept;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();
        // False when the record could not be written (the write goes ahead all the same).
        bool recorded() const { return !path_.empty(); }

    private:
        friend class PendingWriteJournal;
        explicit Entry(std::filesystem::path path) : path_(std::move(path)) {}
        std::filesystem::path path_;
    };

    // Records that this process is about to write target through pending files beside it.
    Entry begin(const std::filesystem::path& target) const;

    // For the record of each write whose process has ended (with otherWritersMayRun false: of each
    // write but this process's own, since no other copy of the program runs and a running process id
    // is a reused one), removes the pending files that process left beside the target, then the
    // record. Only regular files named as that process's pending files of that target go. Returns
    // how many files were removed.
    int removeStale(bool otherWritersMayRun) const;

private:
    std::filesystem::path folder_;
};

}  // namespace nimbral
