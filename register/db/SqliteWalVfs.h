#pragma once

// The file layer under every SQLite connection of the process: SQLite's own
// default one, except that the frames one transaction appends to a
// write-ahead log are written with a few large writes instead of two per
// page (a 24-byte frame header, then the page, each a system call that
// touches two pages of the kernel's file cache). The frames reach the file
// before the commit returns, so what a crash of the program keeps and what
// other connections read is unchanged; any other operation on the log
// first writes what is held.
class SqliteWalVfs {
public:
    // Makes it the default before the first connection opens; once per
    // process, from any thread. False when SQLite refused it (then nothing
    // changes).
    static bool install();
    // Which layer new connections get: this one, or SQLite's own (for a
    // measurement of both side by side).
    static void makeDefault(bool ours);
};
