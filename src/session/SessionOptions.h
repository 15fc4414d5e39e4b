#pragma once
// The waits of one session, with the tool's defaults. Tests and korvel-cli shorten them here,
// not on the session's parts, so that a silent device costs milliseconds instead of seconds.

struct SessionOptions {
    // TimeoutT after the handshake: each wait of a request for its acknowledgement, then for
    // its reply.
    int ExchangeWaitMs = 5000;
    // The connect handshake's waits: a port opened on request, each try of the automatic
    // search, a USB device reopened after it was lost.
    int OpenTimeoutMs = 5000;
    int SearchTimeoutMs = 200;
    int ReopenTimeoutMs = 5000;
    // ConnectionT: one round of the automatic search per interval.
    int SearchIntervalMs = 1000;
    // USBCommReadT: idle, and while a request waits for its answer.
    int UsbPollMs = 20;
    int UsbWaitingPollMs = 1;
    // The firmware update: for the loader's first chunk request, and for the unit to start
    // again with its new firmware after the last chunk.
    int LoaderWaitMs = 10000;
    int ComeBackWaitMs = 10000;
    // The firmware transfer: how long a unit may go without asking for a chunk it can have,
    // counted from its last answer; 0 waits as long as it takes.
    int ChunkWaitMs = 60000;
    // Restart: how long the unit may take to start again (its start notice, or its USB
    // device back) before the restart counts as failed; 0: the frame written is enough.
    int RestartWaitMs = 10000;
    // The service history: how long a row waits for another writer's lock before it is given
    // up (and told once).
    int HistoryBusyTimeoutMs = 5000;
    // How long an operation listens after its last answer for an error the unit reports
    // right behind it (a report that fails that answer's request).
    int TrailingErrorWaitMs = 50;
    // A history that could not be written is tried again after this long, not sooner: an
    // unreachable server is not asked after every operation. The rows wait meanwhile.
    int HistoryRetryMs = 60000;
    // How long the end of a run (or turning the history off) waits for rows not yet written.
    int HistoryFlushMs = 500;
};
